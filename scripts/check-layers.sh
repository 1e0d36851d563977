#!/usr/bin/env bash
# Fails when a folder includes from a folder above it. The order is the one
# of the layout (README, DESIGN): os < gdi < ui < widgets; os < common <
# storage < rtdb < script < devices < ports < devscript; storage < hostlink; widgets and script <
# userdlg, graphics; graphics < controls < curves, tables; userdlg < curves; these and devscript and
# hostlink < shell < app.
# Tests of a folder may include what the folder may, the test headers of
# those folders and tests/support. Also checks that the system headers of
# the screen, the font stack and the operating system are included only by
# the folder that wraps them. Usage: scripts/check-layers.sh [repository root]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
if [ ! -d src ] || [ ! -d tests ]; then
  echo "check-layers: no src/ and tests/ in $PWD" >&2
  exit 2
fi

# folder: the folders it may include from (itself included).
declare -A ALLOWED=(
  [os]="os"
  [gdi]="os gdi"
  [ui]="os gdi ui"
  [widgets]="os gdi ui widgets"
  [common]="os common"
  [storage]="os common storage"
  [rtdb]="os common storage rtdb"
  [script]="os common storage rtdb script"
  [devices]="os common storage rtdb script devices"
  [ports]="os common storage rtdb script devices ports"
  [devscript]="os common storage rtdb script devices ports devscript"
  [hostlink]="os common storage hostlink"
  [userdlg]="os gdi ui widgets common storage rtdb script userdlg"
  [graphics]="os gdi ui widgets common storage rtdb script graphics"
  [controls]="os gdi ui widgets common storage rtdb script graphics controls"
  [curves]="os gdi ui widgets common storage rtdb script userdlg graphics controls curves"
  [tables]="os gdi ui widgets common storage rtdb script graphics controls tables"
  [shell]="os gdi ui widgets common storage rtdb script devices ports devscript hostlink userdlg graphics controls curves tables shell"
  [app]="os gdi ui widgets common storage rtdb script devices ports devscript hostlink userdlg graphics controls curves tables shell app"
  # The fuzz targets (tests/fuzz): each drives the loader of one folder.
  [fuzz]="os gdi ui widgets common storage rtdb script devices ports devscript hostlink userdlg graphics controls curves tables shell fuzz"
  # Fixture builders shared by the tests of every folder.
  [support]="os common storage rtdb script devices ports devscript support"
)

# System headers that only one folder of src/ may include: pattern, folder.
SYSTEM_HEADERS=(
  '^(SDL|SDL_[a-z_]+)\.h$' ui
  '^(termios|dlfcn|iconv|netdb)\.h$' os
  '^(sys/socket|sys/un|arpa/inet|netinet/[a-z_]+|asm/termbits|asm/ioctls)\.h$' os
  '^(ft2build|png)\.h$|^(fontconfig|freetype)/' gdi
)

faults=0
fault() {
  echo "check-layers: $*" >&2
  faults=$((faults + 1))
}

is_allowed() {  # folder included-folder
  local f
  for f in ${ALLOWED[$1]}; do
    [ "$f" = "$2" ] && return 0
  done
  return 1
}

# Quoted includes with a folder: file:line:folder/name
check_tree() {  # root (src or tests)
  local root=$1 file line inc folder target
  while IFS=: read -r file line inc; do
    folder=${file#"$root"/}
    folder=${folder%%/*}
    if [ -z "${ALLOWED[$folder]+set}" ]; then
      fault "$file: folder $folder has no place in the layer table of scripts/check-layers.sh"
      continue
    fi
    while [ "${inc#../}" != "$inc" ]; do inc=${inc#../}; done
    target=${inc%%/*}
    [ "$target" = "$inc" ] && continue  # a sibling by its bare name
    [ "$root" = tests ] && [ "$target" = support ] && continue
    if [ -z "${ALLOWED[$target]+set}" ]; then
      fault "$file:$line: includes \"$inc\" from unknown folder $target"
    elif ! is_allowed "$folder" "$target"; then
      fault "$file:$line: $folder includes \"$inc\" from $target, which is above it"
    fi
  done < <(grep -rnoE --include='*.h' --include='*.cpp' --include='*.inc' \
             '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$root" |
           sed -E 's/^([^:]+):([0-9]+):.*"([^"]+)"$/\1:\2:\3/')
}

check_system_headers() {
  local file line inc folder i pattern owner
  while IFS=: read -r file line inc; do
    folder=${file#src/}
    folder=${folder%%/*}
    for ((i = 0; i < ${#SYSTEM_HEADERS[@]}; i += 2)); do
      pattern=${SYSTEM_HEADERS[i]}
      owner=${SYSTEM_HEADERS[i + 1]}
      if [[ $inc =~ $pattern ]] && [ "$folder" != "$owner" ]; then
        fault "$file:$line: <$inc> belongs to src/$owner"
      fi
    done
  done < <(grep -rnoE --include='*.h' --include='*.cpp' \
             '^[[:space:]]*#[[:space:]]*include[[:space:]]*<[^>]+>' src |
           sed -E 's/^([^:]+):([0-9]+):.*<([^>]+)>$/\1:\2:\3/')
}

check_tree src
check_tree tests
check_system_headers

if [ "$faults" -gt 0 ]; then
  echo "check-layers: $faults include(s) against the layer order" >&2
  exit 1
fi
echo "check-layers: includes follow the layer order"
