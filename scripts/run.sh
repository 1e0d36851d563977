#!/usr/bin/env bash
# Installs the dependencies, builds the runtime program alone (without
# sanitizers, no tests or benchmarks) and starts it from the build directory,
# which is its program directory. Arguments go to the runtime. Before the
# start it says where the program directory is and where the host link
# listens, read from the arguments and "System.ini" as the runtime reads them.
# Without a display the runtime runs on SDL's offscreen driver.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${VEXO_BUILD_DIR:-build}"
bash scripts/install-deps.sh
# The runtime target brings the default skin with it.
VEXO_BUILD_TARGETS=vexo_runtime VEXO_SANITIZE=0 bash scripts/build.sh "$BUILD_DIR"
PROGRAM_DIR="$(cd "$BUILD_DIR" && pwd)"

# The value of a key in a section of System.ini (first section of that exact
# name, key in any case, both trimmed); fails when there is none.
ini_value() {
  local section="$1" key="$2" file="$PROGRAM_DIR/System.ini"
  [ -f "$file" ] || return 1
  LC_ALL=C awk -v section="[$section]" -v key="$key" '
    function trim(s) { sub(/^[ \t\r]+/, "", s); sub(/[ \t\r]+$/, "", s); return s }
    { line = trim($0) }
    line == "" { next }
    length(line) > 2 && line ~ /^\[.*\]$/ { if (inside) exit; inside = (line == section && !seen); seen = seen || inside; next }
    inside && index(line, "=") > 1 {
      k = trim(substr(line, 1, index(line, "=") - 1))
      if (toupper(k) == toupper(key)) { print trim(substr(line, index(line, "=") + 1)); found = 1; exit }
    }
    END { exit !found }' "$file"
}

# The decimal number at the start of a text, read as the runtime reads it
# (blanks and a sign first, digits up to the first other character, none: 0);
# a number too long to matter gives 999999999.
leading_number() {
  local text="$1" sign=""
  text="${text#"${text%%[![:space:]]*}"}"
  case "${text:0:1}" in
    [+-]) sign="${text:0:1}"; text="${text:1}" ;;
  esac
  local digits="${text%%[!0-9]*}"
  digits="${digits#"${digits%%[!0]*}"}"
  if [ -z "$digits" ]; then echo 0; return; fi
  if [ "${#digits}" -gt 9 ]; then digits=999999999; fi
  echo "${sign/+/}$digits"
}

# The link the command line selects, as the runtime parses it: the last
# "/C" option wins; "/CS:<port>,<baud>" keeps a port of 1 to 32 (else 1) and
# a rate of 300 to 256000 (else 115200).
link_mode=N serial_port=1 baud_rate=57600
for arg in "$@"; do
  text="/${arg#[/-]}"
  case "$text" in */C*) ;; *) continue ;; esac
  option="${text#*/C}"
  option="${option%%/*}"
  case "${option:0:1}" in
    [Ee]) link_mode=E ;;
    [Nn]) link_mode=N ;;
    [Ss])
      link_mode=S
      rest="${option:1}"
      if [ "${rest:0:1}" = ":" ]; then
        rest="${rest:1}"
        serial_port="$(leading_number "$rest")"
        if [ "$serial_port" -lt 1 ] || [ "$serial_port" -gt 32 ]; then serial_port=1; fi
        before_comma="${rest%%,*}"
        if [ "$before_comma" != "$rest" ] && [ -n "$before_comma" ]; then
          baud_rate="$(leading_number "${rest#*,}")"
          if [ "$baud_rate" -lt 300 ] || [ "$baud_rate" -gt 256000 ]; then baud_rate=115200; fi
        fi
      fi
      ;;
  esac
done

echo "vexo_runtime: program directory $PROGRAM_DIR (containers VexoE.Dat and SysInfo.Dat, settings System.ini)"
case "$link_mode" in
  N)
    # A BindAddress the runtime cannot read leaves the loopback address;
    # "*" and an empty one stand for every address.
    address=127.0.0.1
    if value="$(ini_value HostLink BindAddress)"; then
      if [ -z "$value" ] || [ "$value" = "*" ]; then
        address=0.0.0.0
      elif [[ "$value" =~ ^([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})$ ]] &&
           [ $((10#${BASH_REMATCH[1]})) -le 255 ] && [ $((10#${BASH_REMATCH[2]})) -le 255 ] &&
           [ $((10#${BASH_REMATCH[3]})) -le 255 ] && [ $((10#${BASH_REMATCH[4]})) -le 255 ]; then
        address="$value"
      fi
    fi
    echo "vexo_runtime: host link on TCP $address:39211"
    ;;
  S)
    # The mapping section is named in GBK, as the whole file is written.
    device="$( (ini_value "$(printf '串口映射表' | iconv -f UTF-8 -t GBK)" "COM$serial_port" || true) |
              iconv -f GBK -t UTF-8 || true)"
    if [ -z "$device" ]; then
      device="/dev/ttyS$((serial_port - 1))"
    elif [[ "$device" =~ ^[Cc][Oo][Mm]0*([1-9][0-9]{0,5})$ ]]; then
      device="/dev/ttyS$((10#${BASH_REMATCH[1]} - 1))"
    fi
    echo "vexo_runtime: host link on serial port COM$serial_port ($device) at $baud_rate baud"
    ;;
  E)
    socket_file="$(ini_value HostLink LocalChannel || true)"
    echo "vexo_runtime: host link on the local socket $PROGRAM_DIR/${socket_file:-VexoLink.sock}"
    ;;
esac

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  export SDL_VIDEODRIVER=offscreen
fi
# Without a skin of the caller's ("/I:file"), the runtime shows the default
# panel that the build placed beside it (resources/skin, scripts/make-skin.py).
skin_given=0
for arg in "$@"; do
  case "$arg" in
    /I*|-I*) skin_given=1 ;;
  esac
done
if [ "$skin_given" = 0 ] && [ -f "$BUILD_DIR/DefaultSkin.ini" ]; then
  set -- "/I:DefaultSkin.ini" "$@"
fi
exec "$BUILD_DIR/vexo_runtime" "$@"
