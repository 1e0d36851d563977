// The exception classes that platform code raises and that catch sites hand
// to the exception policy. Thrown by pointer-free value (throw CFileException(...))
// and caught by reference to CException.
#pragma once

#include <exception>
#include <string>

class CException : public std::exception {
public:
  CException() = default;
  explicit CException(std::string message) : m_message(std::move(message)) {}
  const char* what() const noexcept override { return m_message.c_str(); }
  // The exception's own message text, at most maxLength bytes.
  std::string GetErrorMessage(size_t maxLength = 255) const { return m_message.substr(0, maxLength); }

protected:
  std::string m_message;
};

class CMemoryException : public CException {
public:
  CMemoryException() : CException("Out of memory.") {}
};

class CNotSupportedException : public CException {
public:
  CNotSupportedException() : CException("Unsupported operation.") {}
};

class CArchiveException : public CException {
public:
  enum Cause { none = 0, genericException, readOnly, endOfFile, writeOnly, badIndex, badClass, badSchema };
  explicit CArchiveException(int cause = genericException, std::string file = {})
      : CException("Archive error."), m_cause(cause), m_strFileName(std::move(file)) {}
  int m_cause;
  std::string m_strFileName;
};

class CFileException : public CException {
public:
  // Causes as the platform reports them; m_lOsError keeps the errno value.
  enum Cause {
    none = 0, genericException, fileNotFound, badPath, tooManyOpenFiles, accessDenied,
    invalidFile, removeCurrentDir, directoryFull, badSeek, hardIO, sharingViolation,
    lockViolation, diskFull, endOfFile
  };
  CFileException(int cause = genericException, long osError = -1, std::string file = {})
      : CException("File error."), m_cause(cause), m_lOsError(osError), m_strFileName(std::move(file)) {}
  int m_cause;
  long m_lOsError;
  std::string m_strFileName;
};

class CResourceException : public CException {
public:
  CResourceException() : CException("Resource error.") {}
};

class COleException : public CException {
public:
  explicit COleException(long sc = 0) : CException("OLE error."), m_sc(sc) {}
  long m_sc;
};

class COleDispatchException : public CException {
public:
  explicit COleDispatchException(std::string description = {}, int code = 0)
      : CException(std::move(description)), m_wCode(code) {}
  int m_wCode;
};

class CUserException : public CException {
public:
  CUserException() : CException("User exception.") {}
};
