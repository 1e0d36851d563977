/*
 * Resolves names of the form "library:function" to addresses and calls them, remembering the
 * outcome for each full name. Call looks among the known addresses, then among the failures, and
 * runs Resolve only for a new name; Resolve builds the path with LibraryPath, loads the file and
 * looks up the symbol. One mutex guards the caches, and Resolve relies on Call already holding it.
 */
#include "script/LibraryCall.h"

#include <cctype>

#include "os/CString.h"
#include "os/DynamicLibrary.h"
#include "os/Path.h"

namespace {

std::string Trim(const std::string& s) {
  const char* ws = " \t\r\n\v\f";
  const size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Only s is lowered, so the tail must be given in lower case.
bool EndsWithNoCase(const std::string& s, const char* tail) {
  const std::string t(tail);
  return s.size() >= t.size() && Lower(s.substr(s.size() - t.size())) == t;
}

// Splits at "\" and "/"; false for an empty or ".." component or a drive.
bool SafeComponents(const std::string& rel) {
  if (rel.empty() || rel.find(':') != std::string::npos) return false;
  size_t start = 0;
  for (;;) {
    const size_t sep = rel.find_first_of("\\/", start);
    const std::string part = rel.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
    // An empty part comes from a leading, doubled or trailing separator.
    if (part.empty() || part == "..") return false;
    if (sep == std::string::npos) return true;
    start = sep + 1;
  }
}

}  // namespace

// Defined here because the header only declares CDynamicLibrary, and destroying the unique_ptr
// members needs the full type.
CDllFuncTable::CDllFuncTable() = default;
CDllFuncTable::~CDllFuncTable() { FreeAll(); }

CString CDllFuncTable::LibraryPath(const CString& library) {
  std::string lib(static_cast<const char*>(library));
  const std::string dir(static_cast<const char*>(GetProgramDirectory()));
  // A full path is taken only when it names a file under the program
  // directory; the rest of it is checked like a relative name.
  const std::string prefix = Lower(dir) + "\\";
  std::string normal = lib;
  for (char& c : normal)
    if (c == '/') c = '\\';
  // The prefix ends in a separator, so a sibling directory whose name merely begins the same does
  // not match.
  if (Lower(normal).compare(0, prefix.size(), prefix) == 0) normal = normal.substr(prefix.size());
  if (!SafeComponents(normal)) return CString();
  // "sub/Foo.DLL" ends up as "sub\Foo.so" below the program directory.
  if (EndsWithNoCase(normal, ".dll")) normal = normal.substr(0, normal.size() - 4) + ".so";
  return CString((dir + "\\" + normal).c_str());
}

void CDllFuncTable::Resolve(const std::string& name) {
  const size_t colon = name.find(':');
  const std::string library = colon == std::string::npos ? std::string() : Trim(name.substr(0, colon));
  const std::string function = colon == std::string::npos ? std::string() : Trim(name.substr(colon + 1));
  if (library.empty() || function.empty()) {
    m_failed[name] = true;
    return;
  }
  auto it = m_libraries.find(name);
  if (it == m_libraries.end()) {
    auto lib = std::make_unique<CDynamicLibrary>();
    const CString path = LibraryPath(CString(library.c_str()));
    if (!path.IsEmpty()) {
      ++m_loadAttempts;
      lib->Load(path);
    }
    // The key is the whole name, so two functions of one library get a CDynamicLibrary each.
    it = m_libraries.emplace(name, std::move(lib)).first;
  }
  if (it->second->IsLoaded()) {
    if (void* address = it->second->Symbol(function.c_str())) {
      m_functions[name] = reinterpret_cast<DllFunction>(address);
      return;
    }
  }
  m_failed[name] = true;
}

std::int32_t CDllFuncTable::Call(CString& name, std::intptr_t a, std::intptr_t b) {
  std::lock_guard<std::mutex> g(m_lock);
  name.Trim();
  if (name.IsEmpty()) return kEmptyName;
  const std::string key(static_cast<const char*>(name));
  auto f = m_functions.find(key);
  if (f == m_functions.end()) {
    if (m_failed.count(key)) return kUnresolved;
    Resolve(key);
    f = m_functions.find(key);
    if (f == m_functions.end()) return kUnresolved;
  }
  // The lock is still held here, so Clear and FreeAll cannot run during the call; the function
  // must not call back into this table.
  return f->second(a, b);
}

void CDllFuncTable::Clear() {
  std::lock_guard<std::mutex> g(m_lock);
  // Loaded libraries move to m_kept before the maps are emptied, since destroying their objects is
  // left to FreeAll.
  for (auto& entry : m_libraries)
    if (entry.second->IsLoaded()) m_kept.push_back(std::move(entry.second));
  m_libraries.clear();
  m_functions.clear();
  m_failed.clear();
}

void CDllFuncTable::FreeAll() {
  std::lock_guard<std::mutex> g(m_lock);
  m_functions.clear();
  m_failed.clear();
  m_libraries.clear();
  m_kept.clear();
}

int CDllFuncTable::LoadAttempts() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_loadAttempts;
}
