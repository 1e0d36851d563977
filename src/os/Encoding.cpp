#include "os/Encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "os/CString.h"

namespace {

constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr char32_t kReplacement = 0xFFFD;

bool IsAscii(const std::string& s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

// One conversion descriptor per thread and direction: iconv_t keeps shift
// state and must not be shared between threads. Opened on first use.
class Converter {
public:
  // The second pair names the same conversion by the code page's other name.
  Converter(const char* to, const char* from, const char* toAlt, const char* fromAlt) {
    m_cd = iconv_open(to, from);
    if (m_cd == invalid()) m_cd = iconv_open(toAlt, fromAlt);
  }
  ~Converter() {
    if (m_cd != invalid()) iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return m_cd != invalid(); }
  iconv_t get() const { return m_cd; }
  void Reset() { iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

private:
  static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }
  iconv_t m_cd;
};

Converter& GbkToUtf8Converter() {
  thread_local Converter c("UTF-8", "GBK", "UTF-8", "CP936");
  return c;
}

Converter& Utf8ToGbkConverter() {
  thread_local Converter c("GBK", "UTF-8", "CP936", "UTF-8");
  return c;
}

// Length of the well-formed UTF-8 sequence at p (at most n bytes), 0 when the
// bytes there are not one.
size_t Utf8SequenceLength(const unsigned char* p, size_t n) {
  const unsigned char c = p[0];
  size_t len;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) len = 2;
  else if (c >= 0xE0 && c <= 0xEF) len = 3;
  else if (c >= 0xF0 && c <= 0xF4) len = 4;
  else return 0;
  if (len > n) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
  }
  return len;
}

// Runs the converter over the whole input. At each position iconv refuses,
// onError is told the remaining input and appends its substitute to the
// output, returning how many input bytes to skip.
template <typename OnError>
std::string Convert(Converter& conv, const std::string& in, OnError onError) {
  std::string out;
  if (!conv.ok()) return out;
  conv.Reset();
  out.reserve(in.size() * 2 + 4);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char buffer[1024];
  while (srcLeft > 0) {
    char* dst = buffer;
    size_t dstLeft = sizeof buffer;
    const size_t r = iconv(conv.get(), &src, &srcLeft, &dst, &dstLeft);
    const int err = errno;
    out.append(buffer, static_cast<size_t>(dst - buffer));
    if (r != static_cast<size_t>(-1)) break;
    if (err == E2BIG) continue;
    if (err == EILSEQ || err == EINVAL) {
      const size_t skip = onError(reinterpret_cast<const unsigned char*>(src), srcLeft, out);
      src += skip;
      srcLeft -= skip;
      conv.Reset();
      continue;
    }
    break;  // no other error is expected; keep what was converted
  }
  return out;
}

// ---------------------------------------------------------------------------
// GBK decoding through one table built once from iconv.

class CGbkTable {
public:
  CGbkTable() : m_table(126 * 191, 0) {
    iconv_t cd = iconv_open("UTF-32LE", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-32LE", "CP936");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        if (trail == 0x7F) continue;
        const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        m_table[Index(lead, trail)] = Convert(cd, in, 2);
      }
    }
    const char euro[1] = {static_cast<char>(0x80)};
    m_single80 = Convert(cd, euro, 1);
    iconv_close(cd);
  }

  char32_t Pair(unsigned char lead, unsigned char trail) const {
    if (trail < 0x40 || trail > 0xFE) return 0;
    return m_table[Index(lead, trail)];
  }
  char32_t Single80() const { return m_single80; }

private:
  static size_t Index(int lead, int trail) { return static_cast<size_t>(lead - 0x81) * 191 + (trail - 0x40); }

  static char32_t Convert(iconv_t cd, const char* bytes, size_t n) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes);
    size_t inLeft = n;
    unsigned char out[8] = {};
    char* outp = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    if (iconv(cd, &in, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return 0;
    if (sizeof out - outLeft != 4) return 0;
    return static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<unsigned>(out[3]) << 24));
  }

  std::vector<char32_t> m_table;
  char32_t m_single80 = 0;
};

const CGbkTable& GbkTable() {
  static const CGbkTable table;
  return table;
}

}  // namespace

std::string GbkToUtf8(const std::string& gbk) {
  if (IsAscii(gbk)) return gbk;
  // A byte that starts no valid GBK character becomes one U+FFFD and the
  // scan goes on with the next byte, so an ASCII byte after a bad lead byte
  // survives.
  return Convert(GbkToUtf8Converter(), gbk, [](const unsigned char*, size_t, std::string& out) {
    out += kReplacementUtf8;
    return size_t{1};
  });
}

std::string Utf8ToGbk(const std::string& utf8) {
  if (IsAscii(utf8)) return utf8;
  // A well-formed character without a GBK form becomes one '?'; a malformed
  // byte becomes one '?' by itself.
  return Convert(Utf8ToGbkConverter(), utf8, [](const unsigned char* p, size_t n, std::string& out) {
    out += '?';
    const size_t len = Utf8SequenceLength(p, n);
    return len == 0 ? size_t{1} : len;
  });
}

CString GbkFromUtf8(const char* utf8) {
  if (!utf8) return CString();
  return CString(Utf8ToGbk(std::string(utf8)));
}

std::string Utf8FromGbk(const CString& gbk) { return GbkToUtf8(gbk.str()); }

void DecodeGbkText(const char* gbk, int length, std::u32string& out) {
  out.clear();
  if (!gbk || length <= 0) return;
  const CGbkTable& table = GbkTable();
  const auto* p = reinterpret_cast<const unsigned char*>(gbk);
  const size_t n = static_cast<size_t>(length);
  for (size_t i = 0; i < n;) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
    } else if (b == 0x80) {
      out.push_back(table.Single80() ? table.Single80() : kReplacement);
      ++i;
    } else if (IsGbkLeadByte(b) && i + 1 < n) {
      const char32_t c = table.Pair(b, p[i + 1]);
      out.push_back(c ? c : kReplacement);
      i += 2;  // a lead byte and the byte after it are one character
    } else {
      out.push_back(kReplacement);
      ++i;
    }
  }
}
