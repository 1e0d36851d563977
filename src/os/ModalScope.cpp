/*
 * Disables the owner's root window and later re-enables it; a nested scope finds it disabled and
 * leaves it so.
 */
#include "os/ModalScope.h"

#include "os/MessageCoreInternal.h"
#include "os/Messages.h"

CModalScope::CModalScope(HWND owner) {
  const HWND root = msgcore::RootWindow(owner);
  if (root != nullptr && msgcore::IsWindowEnabled(root)) {
    msgcore::EnableWindow(root, false);
    m_disabled = root;
  }
}

CModalScope::~CModalScope() {
  if (m_disabled != nullptr && IsWindow(m_disabled)) msgcore::EnableWindow(m_disabled, true);
}
