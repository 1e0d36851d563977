/*
 * Turns a LOGFONT into a ready-to-draw font and renders its glyphs into 8-bit masks. CFont passes
 * the request to CRenderFont::Get, which goes to the single CFontEngine; on a cache miss the
 * engine builds a CRenderFont, whose Realise picks faces through fontconfig, sets their FreeType
 * sizes and fills in the metrics. Glyphs are rendered later, on first use, and kept in the font
 * for its lifetime. Faces are shared between fonts, while each font has its own FT_Size on them.
 * The engine mutex guards the font and face maps, a mutex per font guards its glyphs, and a mutex
 * per face guards sizing and rendering.
 */
#include "gdi/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "os/CString.h"
#include "os/Encoding.h"

namespace {

constexpr const char* kCjkFamily = "WenQuanYi Zen Hei";
constexpr double kMaxEm = 1024.0;          // larger requests are drawn at this em
constexpr size_t kFontCacheSize = 64;       // realised fonts kept while unused
// A 16.16 fixed-point slope: 0x366A / 65536 is about 0.2126, so a point 10 pixels above the
// baseline moves about 2.1 pixels to the right.
constexpr FT_Fixed kItalicShear = 0x0366A;  // about 12 degrees
constexpr double kPi = 3.14159265358979323846;

// ---------------------------------------------------------------------------
// FreeType and fontconfig resources.

class CFtLibrary {
public:
  CFtLibrary() {
    if (FT_Init_FreeType(&m_lib) != 0) m_lib = nullptr;
  }
  ~CFtLibrary() {
    if (m_lib) FT_Done_FreeType(m_lib);
  }
  CFtLibrary(const CFtLibrary&) = delete;
  CFtLibrary& operator=(const CFtLibrary&) = delete;
  FT_Library get() const { return m_lib; }

private:
  FT_Library m_lib = nullptr;
};

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

int RoundToInt(double v) { return static_cast<int>(std::lround(v)); }

// Folds ASCII letters only, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// through unchanged.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Latin spellings of the Chinese system faces and other names of CJK fonts.
bool IsCjkLatinName(const std::string& lower) {
  static const char* const kNames[] = {
      "simsun", "nsimsun", "simhei", "simkai", "simfang", "kaiti", "kaiti_gb2312", "fangsong", "fangsong_gb2312",
      "lisu", "youyuan", "stsong", "stheiti", "stkaiti", "stfangsong", "stxihei", "mingliu",
      "pmingliu", "dfkai-sb", "simsun-extb", "system"};
  for (const char* n : kNames) {
    if (lower == n) return true;
  }
  // Substring tests, unlike the exact list above, so that family names with a suffix such as a
  // weight or region still match.
  return lower.find("yahei") != std::string::npos || lower.find("wenquanyi") != std::string::npos ||
         lower.find("wqy") != std::string::npos ||
         lower.find("cjk") != std::string::npos;
}

enum class Generic { sans, serif, mono };

// Chooses the fallback style for a non-CJK request. A known face name decides first; the pitch and
// family bits count only for names in neither list, so "courier new" stays monospaced even if the
// caller passes FF_ROMAN. Expects the name already lower-cased.
Generic GenericOf(const std::string& lower, std::uint8_t pitchAndFamily) {
  static const char* const kSerif[] = {"times new roman", "times", "georgia", "garamond", "book antiqua",
                                       "palatino linotype", "century", "ms serif"};
  static const char* const kMono[] = {"courier new", "courier", "lucida console", "consolas", "terminal",
                                      "fixedsys"};
  for (const char* n : kSerif) {
    if (lower == n) return Generic::serif;
  }
  for (const char* n : kMono) {
    if (lower == n) return Generic::mono;
  }
  // The pitch sits in the low two bits and the family in the high four, hence the two masks;
  // either one is enough to ask for a monospaced face.
  if ((pitchAndFamily & 0x03) == FIXED_PITCH || (pitchAndFamily & 0xF0) == FF_MODERN) return Generic::mono;
  if ((pitchAndFamily & 0xF0) == FF_ROMAN) return Generic::serif;
  return Generic::sans;
}

const char* GenericName(Generic g) {
  switch (g) {
    case Generic::serif: return "serif";
    case Generic::mono: return "monospace";
    default: return "sans-serif";
  }
}

// Bounded by the size of the field, because a caller's name may fill it without a terminator.
size_t FaceNameLength(const LOGFONT& lf) {
  size_t n = 0;
  while (n < sizeof lf.lfFaceName && lf.lfFaceName[n] != 0) ++n;
  return n;
}

std::string FaceNameBytes(const LOGFONT& lf) { return std::string(lf.lfFaceName, FaceNameLength(lf)); }

// The cache key of a LOGFONT: its 60 bytes with the face name cut at its
// terminator (and at 31 bytes) and zero-filled behind it.
using FontKey = std::array<unsigned char, sizeof(LOGFONT)>;

// Also hands back the cleaned LOGFONT, so the font is built from exactly what its key describes.
// Two requests that differ only in leftover bytes behind the terminator share one entry; any other
// difference, including letter case in the name, gives a separate font.
FontKey KeyOf(const LOGFONT& lf, LOGFONT& normalised) {
  normalised = lf;
  const size_t n = std::min(FaceNameLength(lf), sizeof lf.lfFaceName - 1);
  std::memset(normalised.lfFaceName + n, 0, sizeof normalised.lfFaceName - n);
  FontKey key;
  std::memcpy(key.data(), &normalised, sizeof normalised);
  return key;
}

}  // namespace

// ---------------------------------------------------------------------------

// One loaded face file, shared by every font that uses it. FreeType faces are
// not thread-safe: every use of `face` holds `mutex`.
class CFtFace {
public:
  // Takes ownership of an opened, scalable face and reads its design metrics once, all in font
  // units, so that each font can scale them by em / upem. Needs a non-zero units_per_EM, which
  // LoadFace checks beforehand.
  CFtFace(std::shared_ptr<CFtLibrary> lib, FT_Face face, std::string file, int index)
      : m_lib(std::move(lib)), face(face), file(std::move(file)), index(index) {
    family = face->family_name ? face->family_name : "";
    bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    upem = face->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
    hheaAscender = hhea ? hhea->Ascender : face->ascender;
    hheaDescender = hhea ? hhea->Descender : face->descender;
    hheaLineGap = hhea ? hhea->Line_Gap : 0;
    // FreeType marks an absent OS/2 table with version 0xFFFF. Without usable values the hhea ones
    // stand in, and the strike-out fields stay 0, which Realise takes as a cue to derive its own.
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
      winAscent = os2->usWinAscent;
      winDescent = os2->usWinDescent;
      strikePosition = os2->yStrikeoutPosition;
      strikeSize = os2->yStrikeoutSize;
    } else {
      winAscent = hheaAscender;
      // The hhea descender is negative below the baseline while the win descent is a positive
      // distance, hence the sign change.
      winDescent = -hheaDescender;
    }
    // Realise divides by winAscent + winDescent, so the sum must be positive. The last resort is
    // an 80/20 split of the em: 800 and 200 for a upem of 1000.
    if (winAscent + winDescent <= 0) {
      winAscent = upem * 4 / 5;
      winDescent = upem - winAscent;
    }
    underlinePosition = face->underline_position;
    underlineThickness = face->underline_thickness;
    maxAdvance = face->max_advance_width;
    const FT_UInt x = FT_Get_Char_Index(face, 'x');
    FT_Fixed adv = 0;
    // FT_LOAD_NO_SCALE gives the advance in font units and needs no size to be set, which none is
    // at this point. A face without 'x' leaves xAdvance at 0.
    if (x != 0 && FT_Get_Advance(face, x, FT_LOAD_NO_SCALE, &adv) == 0) xAdvance = static_cast<int>(adv);
    // Faces without hinting programs get the auto-hinter: unhinted outlines
    // lose thin strokes in one-bit rendering.
    FT_ULong length = 0;
    // With a null buffer the call only reports the length of the table, so nothing is copied.
    hinted = FT_Load_Sfnt_Table(face, FT_MAKE_TAG('f', 'p', 'g', 'm'), 0, nullptr, &length) == 0 && length > 0;
  }
  ~CFtFace() { FT_Done_Face(face); }
  CFtFace(const CFtFace&) = delete;
  CFtFace& operator=(const CFtFace&) = delete;

  bool Has(char32_t ch) const { return FT_Get_Char_Index(face, ch) != 0; }

private:
  // Declared first and therefore destroyed last; FT_Done_Face in the destructor still needs a
  // living library.
  std::shared_ptr<CFtLibrary> m_lib;  // outlives the face

public:
  FT_Face face;
  std::mutex mutex;
  std::string file;
  int index;
  std::string family;
  bool bold = false;
  bool italic = false;
  bool hinted = false;
  int upem = 1000;
  int winAscent = 0;
  int winDescent = 0;
  int hheaAscender = 0;
  int hheaDescender = 0;
  int hheaLineGap = 0;
  int underlinePosition = 0;
  int underlineThickness = 0;
  int strikePosition = 0;
  int strikeSize = 0;
  int maxAdvance = 0;
  int xAdvance = 0;
};

// A face at the size of one font.
struct CRenderFont::CFaceSize {
  std::shared_ptr<CFtFace> face;
  FT_Size size = nullptr;
  // Set when the request wants bold but the matched face is not; RenderGlyph then thickens the
  // outline itself. The italic flag works the same way with a shear.
  bool syntheticBold = false;
  bool syntheticItalic = false;

  // Runs while the member still holds the face, so the size is released before the face can be.
  // The lock is needed because other fonts may be using the same FT_Face. It also means a font
  // must not be dropped by code that holds the mutex of its face.
  ~CFaceSize() {
    if (size) {
      std::lock_guard<std::mutex> lock(face->mutex);
      FT_Done_Size(size);
    }
  }

  // Creates this font's own FT_Size on the shared face; call it once per object. After a failure
  // in the last step the size is still owned here and the destructor frees it.
  bool SetSize(double xEm, double yEm) {
    std::lock_guard<std::mutex> lock(face->mutex);
    if (FT_New_Size(face->face, &size) != 0) {
      size = nullptr;
      return false;
    }
    // FT_Set_Char_Size changes the active size of the face, so without this it would resize
    // whichever font used the face last.
    FT_Activate_Size(size);
    // Sizes are 26.6 fixed point with a floor of 64, one pixel. At 72 dpi a point equals a pixel,
    // so an em of 16 pixels is passed as 1024.
    const FT_F26Dot6 w = std::max<FT_F26Dot6>(64, std::lround(xEm * 64));
    const FT_F26Dot6 h = std::max<FT_F26Dot6>(64, std::lround(yEm * 64));
    return FT_Set_Char_Size(face->face, w, h, 72, 72) == 0;
  }
};

struct CRenderFont::CGlyphCache {
  std::mutex mutex;
  // ASCII glyphs are indexed directly, and `ready` tells a glyph not yet rendered from one that is
  // legitimately blank, such as the space.
  CGlyph ascii[128];
  bool ready[128] = {};
  std::unordered_map<char32_t, CGlyph> others;
};

// What a LOGFONT asks of fontconfig.
struct CFaceRequest {
  std::string family;  // UTF-8
  bool cjk = false;
  bool bold = false;
  bool italic = false;
  Generic generic = Generic::sans;
};

// The process-wide font state: the FreeType library, fontconfig, loaded
// faces and the cache of realised fonts.
class CFontEngine {
public:
  static CFontEngine& Instance() {
    static CFontEngine engine;
    return engine;
  }

  std::shared_ptr<CRenderFont> GetFont(const LOGFONT& lf);
  std::shared_ptr<CFtFace> MatchFace(const CFaceRequest& request);
  std::shared_ptr<CFtFace> CjkFace();

private:
  CFontEngine() : m_lib(std::make_shared<CFtLibrary>()), m_config(FcInitLoadConfigAndFonts()) {}
  ~CFontEngine() {
    // Cached fonts go before the face map. A font still held elsewhere keeps its own faces alive,
    // and through them the library.
    m_fonts.clear();
    m_faces.clear();
    if (m_config) FcConfigDestroy(m_config);
  }

  std::shared_ptr<CFtFace> LoadFace(const std::string& file, int index);
  std::shared_ptr<CFtFace> FromMatch(FcPattern* match, bool needCjk);
  void Trim();

  struct CEntry {
    std::shared_ptr<CRenderFont> font;
    std::uint64_t lastUse = 0;
  };

  // Taken in GetFont alone. The lookup and loading methods rely on the caller holding it and must
  // not lock it themselves, as it is not recursive.
  std::mutex m_mutex;
  std::shared_ptr<CFtLibrary> m_lib;
  FcConfig* m_config;
  // Keyed by file and face index, since one collection file can hold several faces. Entries stay
  // until the engine is destroyed.
  std::map<std::pair<std::string, int>, std::shared_ptr<CFtFace>> m_faces;
  std::map<FontKey, CEntry> m_fonts;
  std::shared_ptr<CFtFace> m_cjk;
  bool m_cjkLooked = false;
  // Counter stamped into lastUse on each hit or insertion, giving Trim an order of use without
  // reading a clock.
  std::uint64_t m_tick = 0;
};

// Returns the shared face for a file, opening it on first request. Null means the library failed
// to start, the file could not be opened, or the face is not scalable; failures are not
// remembered, so a later call tries again.
std::shared_ptr<CFtFace> CFontEngine::LoadFace(const std::string& file, int index) {
  const auto key = std::make_pair(file, index);
  auto it = m_faces.find(key);
  if (it != m_faces.end()) return it->second;
  if (!m_lib->get()) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(m_lib->get(), file.c_str(), index, &face) != 0) return nullptr;
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
    FT_Done_Face(face);
    return nullptr;
  }
  auto f = std::make_shared<CFtFace>(m_lib, face, file, index);
  m_faces.emplace(key, f);
  return f;
}

// Loads the face a match names, or returns null. The file string belongs to the pattern, so the
// caller must keep `match` alive during the call.
std::shared_ptr<CFtFace> CFontEngine::FromMatch(FcPattern* match, bool needCjk) {
  if (!match) return nullptr;
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch) return nullptr;
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  if (needCjk) {
    FcCharSet* cs = nullptr;
    // fontconfig returns its nearest font even when nothing suitable is installed. Requiring the
    // ideograph U+4E2D rejects a Latin face offered for a CJK request.
    if (FcPatternGetCharSet(match, FC_CHARSET, 0, &cs) != FcResultMatch || !FcCharSetHasChar(cs, 0x4E2D))
      return nullptr;
  }
  return LoadFace(reinterpret_cast<const char*>(file), index);
}

// Builds a fontconfig pattern from the request and loads the best match. Families are tried in the
// order added: the requested name first, then the CJK family or the generic style. The face
// returned may lack the requested weight or slant; Realise compares them and makes up the
// difference.
std::shared_ptr<CFtFace> CFontEngine::MatchFace(const CFaceRequest& request) {
  if (!m_config) return nullptr;
  PatternPtr pattern(FcPatternCreate());
  if (!request.family.empty())
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(request.family.c_str()));
  if (request.cjk) {
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(kCjkFamily));
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
  } else {
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(GenericName(request.generic)));
  }
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  // Both substitutions must come before FcFontMatch: the first applies the configured aliases and
  // rules, the second fills in what the pattern leaves open.
  FcConfigSubstitute(m_config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  PatternPtr match(FcFontMatch(m_config, pattern.get(), &result));
  std::shared_ptr<CFtFace> face = FromMatch(match.get(), request.cjk);
  // A named CJK font that is missing or lacks Chinese characters ends at the common CJK face
  // instead of failing.
  if (!face && request.cjk) face = CjkFace();
  return face;
}

std::shared_ptr<CFtFace> CFontEngine::CjkFace() {
  if (m_cjkLooked) return m_cjk;
  // Set before the search so that a failed lookup is remembered too; later calls return the stored
  // null without asking fontconfig again.
  m_cjkLooked = true;
  if (!m_config) return nullptr;
  PatternPtr pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(kCjkFamily));
  FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  FcConfigSubstitute(m_config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  PatternPtr match(FcFontMatch(m_config, pattern.get(), &result));
  m_cjk = FromMatch(match.get(), true);
  return m_cjk;
}

// Evicts the least recently used fonts until the cache is back at its limit. A use count of 1
// means the cache is the sole holder. Fonts in use are skipped, so the map can grow past the limit
// while they are held. The scan is linear, which is cheap at this size.
void CFontEngine::Trim() {
  while (m_fonts.size() > kFontCacheSize) {
    auto oldest = m_fonts.end();
    for (auto it = m_fonts.begin(); it != m_fonts.end(); ++it) {
      if (it->second.font.use_count() == 1 && (oldest == m_fonts.end() || it->second.lastUse < oldest->second.lastUse))
        oldest = it;
    }
    if (oldest == m_fonts.end()) return;  // every font is in use
    m_fonts.erase(oldest);
  }
}

std::shared_ptr<CRenderFont> CFontEngine::GetFont(const LOGFONT& lf) {
  LOGFONT normalised;
  const FontKey keyBytes = KeyOf(lf, normalised);

  // Held through the whole build, so two threads asking for the same new font cannot both create
  // it.
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_fonts.find(keyBytes);
  if (it != m_fonts.end()) {
    it->second.lastUse = ++m_tick;
    return it->second.font;
  }
  auto font = std::make_shared<CRenderFont>(CRenderFont::CPassKey());
  // A font that cannot be realised is not cached, so the next request starts afresh.
  if (!font->Realise(*this, normalised)) return nullptr;
  m_fonts[keyBytes] = CEntry{font, ++m_tick};
  // The local `font` is a second reference to the new entry, so Trim cannot evict the font about
  // to be returned.
  Trim();
  return font;
}

// ---------------------------------------------------------------------------

CRenderFont::CRenderFont(CPassKey) : m_cache(std::make_unique<CGlyphCache>()) {}
// Defined here, where CFaceSize and CGlyphCache are complete types, as destroying the unique_ptrs
// to them requires.
CRenderFont::~CRenderFont() = default;

// The name of the face matched, which may differ from the one requested. Valid only after Realise
// has succeeded, since m_primary is null before.
const std::string& CRenderFont::FamilyName() const { return m_primary->face->family; }
const std::string& CRenderFont::FilePath() const { return m_primary->face->file; }

std::shared_ptr<CRenderFont> CRenderFont::Get(const LOGFONT& logFont) { return CFontEngine::Instance().GetFont(logFont); }

// Fills in the whole font from a normalised LOGFONT: faces, em sizes, rotation, metrics, line
// positions. Runs once, under the engine mutex, before the font is shared. Returns false if no
// face is found or the primary one cannot be sized; a fallback that cannot be sized is merely
// dropped.
bool CRenderFont::Realise(CFontEngine& engine, const LOGFONT& lf) {
  m_log = lf;
  const std::string nameGbk = FaceNameBytes(lf);
  CFaceRequest request;
  request.family = GbkToUtf8(nameGbk);
  const std::string lower = Lower(request.family);
  // Tested on the GBK bytes: a byte with the high bit set means the name holds a non-ASCII
  // character, taken as a sign of a Chinese face.
  const bool nonAscii = std::any_of(nameGbk.begin(), nameGbk.end(), [](char c) { return (c & 0x80) != 0; });
  request.cjk = nameGbk.empty() || nonAscii || IsCjkLatinName(lower);
  request.bold = lf.lfWeight >= FW_SEMIBOLD;
  request.italic = lf.lfItalic != 0;
  request.generic = GenericOf(lower, lf.lfPitchAndFamily);

  std::shared_ptr<CFtFace> primary = engine.MatchFace(request);
  if (!primary) primary = engine.CjkFace();
  if (!primary) return false;
  std::shared_ptr<CFtFace> cjk = engine.CjkFace();

  m_grey = lf.lfQuality == ANTIALIASED_QUALITY || lf.lfQuality == CLEARTYPE_QUALITY ||
           lf.lfQuality == CLEARTYPE_NATURAL_QUALITY;

  // Em height from the height rules, then the horizontal em from lfWidth.
  const CFtFace& pf = *primary;
  // A negative height is the em itself; a positive one is the cell, ascent plus descent. With upem
  // 1000 and win values 900 and 300, -20 gives an em of 20, while 20 gives 20 * 1000 / 1200, about
  // 16.7.
  double em;
  if (lf.lfHeight < 0)
    em = -static_cast<double>(lf.lfHeight);
  else if (lf.lfHeight > 0)
    em = static_cast<double>(lf.lfHeight) * pf.upem / (pf.winAscent + pf.winDescent);
  else
    em = kDefaultFontEm;
  em = std::min(std::max(em, 1.0), kMaxEm);
  double xEm = em;
  if (lf.lfWidth > 0) {
    // The width of 'x' at this em, which lfWidth is measured against. With an em of 16 and a
    // natural width of 8, lfWidth 12 stretches the horizontal em to 24. Half an em stands in for
    // faces without a usable 'x', which also keeps the divisor above zero.
    const double natural = pf.xAdvance > 0 ? pf.xAdvance * em / pf.upem : em / 2;
    xEm = std::min(std::max(em * lf.lfWidth / natural, 1.0), kMaxEm);
  }

  m_primary = std::make_unique<CFaceSize>();
  m_primary->face = primary;
  m_primary->syntheticBold = request.bold && !primary->bold;
  m_primary->syntheticItalic = request.italic && !primary->italic;
  if (!m_primary->SetSize(xEm, em)) return false;
  // No fallback is kept when the primary face already is the CJK one. The fallback uses the same
  // em sizes but its own synthetic flags, since it may have a bold or italic style the primary
  // lacks.
  if (cjk && cjk != primary) {
    m_fallback = std::make_unique<CFaceSize>();
    m_fallback->face = cjk;
    m_fallback->syntheticBold = request.bold && !cjk->bold;
    m_fallback->syntheticItalic = request.italic && !cjk->italic;
    if (!m_fallback->SetSize(xEm, em)) m_fallback.reset();
  }
  m_syntheticBold = m_primary->syntheticBold;
  m_syntheticItalic = m_primary->syntheticItalic;
  // Emboldening widens by whole pixels: one per 24 pixels of em, at least one.
  m_boldStrength = 64 * std::max(1, RoundToInt(em / 24.0));

  // Tenths of a degree, reduced to less than a full turn either way: 4500 becomes 900, a quarter
  // turn. Zero gets exact values for sine and cosine.
  m_escapement = lf.lfEscapement % 3600;
  const double angle = m_escapement * kPi / 1800.0;
  m_cos = m_escapement == 0 ? 1.0 : std::cos(angle);
  m_sin = m_escapement == 0 ? 0.0 : std::sin(angle);

  // The font's own metrics: computed for the em height from lfHeight.
  const double scale = em / pf.upem;
  int ascent;
  int descent;
  if (lf.lfHeight > 0) {
    // The height is the cell; a cell beyond the largest em drawn is the
    // cell of that em, so that the metrics describe the glyphs drawn (and
    // sums of them stay far from overflowing).
    const int cell = em < kMaxEm ? lf.lfHeight : RoundToInt(em * (pf.winAscent + pf.winDescent) / pf.upem);
    ascent = RoundToInt(static_cast<double>(cell) * pf.winAscent / (pf.winAscent + pf.winDescent));
    // Taken as the remainder rather than rounded separately, so ascent and descent add up to
    // exactly the cell asked for. For a cell of 20 and win values 900 and 300 they are 15 and 5.
    descent = cell - ascent;
  } else {
    ascent = RoundToInt(pf.winAscent * scale);
    descent = RoundToInt(pf.winDescent * scale);
  }
  TEXTMETRIC& tm = m_metrics;
  tm.tmAscent = ascent;
  tm.tmDescent = descent;
  tm.tmHeight = ascent + descent;
  tm.tmInternalLeading = std::max(0, tm.tmHeight - RoundToInt(em));
  // The part of the hhea line spacing that the win cell does not already cover. A gap of 300 with
  // a win height of 1200 and an hhea height of 1000 leaves 100 units; a gap of 100 would leave
  // -100, which is reported as 0.
  const int extraGap = pf.hheaLineGap - ((pf.winAscent + pf.winDescent) - (pf.hheaAscender - pf.hheaDescender));
  tm.tmExternalLeading = std::max(0, RoundToInt(extraGap * scale));
  const int boldExtra = m_syntheticBold ? m_boldStrength / 64 : 0;
  tm.tmMaxCharWidth = RoundToInt(pf.maxAdvance * xEm / pf.upem) + boldExtra;
  tm.tmWeight = lf.lfWeight != 0 ? lf.lfWeight : FW_NORMAL;
  tm.tmOverhang = 0;
  tm.tmDigitizedAspectX = 96;
  tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFF;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmItalic = lf.lfItalic;
  tm.tmUnderlined = lf.lfUnderline;
  tm.tmStruckOut = lf.lfStrikeOut;
  tm.tmPitchAndFamily = static_cast<std::uint8_t>((lf.lfPitchAndFamily & 0xF0) | 0x06);
  tm.tmCharSet = request.cjk && lf.lfCharSet != SYMBOL_CHARSET ? GB2312_CHARSET : lf.lfCharSet;

  // Underline just below the baseline, strike-out through the middle of the
  // lower-case letters; both inside the cell.
  const int thick = std::max(1, RoundToInt(pf.underlineThickness * scale));
  m_underlineThickness = thick;
  // The face gives the underline position as negative below the baseline, while offsets here grow
  // downwards, hence the sign change.
  const double below = -pf.underlinePosition * scale;
  m_underlineOffset = std::max(0, RoundToInt(below - thick / 2.0));
  // Moves the line up when it would leave the cell; if it is thicker than the descent it starts at
  // the baseline.
  if (m_underlineOffset + thick > descent) m_underlineOffset = std::max(0, descent - thick);
  m_strikeThickness = pf.strikeSize > 0 ? std::max(1, RoundToInt(pf.strikeSize * scale)) : thick;
  // A face without a strike-out position gets one at 30% of the ascent. The offset below is
  // negative because the line lies above the baseline, and it is clamped to the top of the cell.
  const double above = pf.strikePosition > 0 ? pf.strikePosition * scale : ascent * 0.3;
  m_strikeOffset = -RoundToInt(above + m_strikeThickness / 2.0);
  if (-m_strikeOffset > ascent) m_strikeOffset = -ascent;

  // Left to the end because sizes, bold strength and rotation must be in place before a glyph can
  // be measured.
  tm.tmAveCharWidth = Advance('x');
  if (tm.tmAveCharWidth <= 0) tm.tmAveCharWidth = std::max(1, RoundToInt(xEm / 2));
  return true;
}

// Renders a glyph on first request and returns the cached one afterwards. The reference stays
// valid as long as the font: the array never moves, entries are never erased, and an unordered_map
// keeps its elements in place when it rehashes.
const CGlyph& CRenderFont::Glyph(char32_t ch) const {
  CGlyphCache& cache = *m_cache;
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (ch < 128) {
    if (!cache.ready[ch]) {
      RenderGlyph(ch, cache.ascii[ch]);
      cache.ready[ch] = true;
    }
    return cache.ascii[ch];
  }
  auto it = cache.others.find(ch);
  if (it != cache.others.end()) return it->second;
  CGlyph& g = cache.others[ch];
  RenderGlyph(ch, g);
  return g;
}

// Fills `out` with advance, position and mask. It starts from an empty glyph, so each early return
// leaves a valid result: no advance if loading fails, an advance without a mask for blank glyphs.
// Glyph calls it with the cache mutex held, so the lock order is cache first, then face.
void CRenderFont::RenderGlyph(char32_t ch, CGlyph& out) const {
  out = CGlyph{};
  if (ch < 0x20 || ch == 0x7F) return;  // control characters draw nothing
  CFaceSize* fs = m_primary.get();
  FT_UInt index = FT_Get_Char_Index(fs->face->face, ch);
  // Index 0 is the face's missing-character glyph. The fallback is used only if it really has the
  // character; otherwise the primary face draws its own missing glyph.
  if (index == 0 && m_fallback) {
    const FT_UInt other = FT_Get_Char_Index(m_fallback->face->face, ch);
    if (other != 0) {
      fs = m_fallback.get();
      index = other;
    }
  }
  std::lock_guard<std::mutex> lock(fs->face->mutex);
  FT_Face face = fs->face->face;
  // Other fonts share this face and may have left their size active, so it is selected again for
  // each glyph, under the lock.
  FT_Activate_Size(fs->size);
  FT_Int32 flags = FT_LOAD_NO_BITMAP | (m_grey ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_MONO);
  if (!m_grey && !fs->face->hinted) flags |= FT_LOAD_FORCE_AUTOHINT;
  if (FT_Load_Glyph(face, index, flags) != 0) return;
  FT_GlyphSlot slot = face->glyph;
  // Rounds 26.6 to whole pixels: 550 (about 8.6) becomes 9. Taken before the transforms, so a
  // rotated font still reports its advance along the baseline.
  out.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return;
  if (fs->syntheticBold) {
    // Thickens horizontally only, so the glyph keeps its height, and the advance grows by the same
    // number of pixels.
    FT_Outline_EmboldenXY(&slot->outline, m_boldStrength, 0);
    out.advance += m_boldStrength / 64;
  }
  if (fs->syntheticItalic) {
    FT_Matrix shear = {0x10000, kItalicShear, 0, 0x10000};
    FT_Outline_Transform(&slot->outline, &shear);
  }
  // Comes after the shear, so the slant is relative to the text's own baseline and turns with it.
  // The matrix is 16.16 fixed point and turns counter-clockwise for positive angles, as FreeType's
  // y axis points up.
  if (m_escapement != 0) {
    const FT_Fixed c = static_cast<FT_Fixed>(std::lround(m_cos * 65536.0));
    const FT_Fixed s = static_cast<FT_Fixed>(std::lround(m_sin * 65536.0));
    FT_Matrix rotate = {c, -s, s, c};
    FT_Outline_Transform(&slot->outline, &rotate);
  }
  if (FT_Render_Glyph(slot, m_grey ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) return;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.width == 0 || bm.rows == 0) return;
  out.left = slot->bitmap_left;
  // FreeType measures the top upwards from the baseline; the sign change gives an offset that
  // grows downwards.
  out.top = -slot->bitmap_top;
  out.width = static_cast<int>(bm.width);
  out.height = static_cast<int>(bm.rows);
  out.mask = std::make_unique<std::uint8_t[]>(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    // Rows are stepped by pitch, not width, because they may be padded. The signed cast keeps the
    // arithmetic right for a negative pitch as well.
    const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
    std::uint8_t* dst = out.mask.get() + static_cast<size_t>(y) * static_cast<size_t>(out.width);
    if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
      // One bit per pixel, leftmost in the highest bit: x = 10 reads byte 1 with mask 0x20. Both
      // modes end up as coverage from 0 to 255, so users of the mask need not know which was used.
      for (int x = 0; x < out.width; ++x) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
      const int grays = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
      for (int x = 0; x < out.width; ++x) dst[x] = static_cast<std::uint8_t>(src[x] * 255 / grays);
    } else {
      std::memset(dst, 0, static_cast<size_t>(out.width));
    }
  }
}

// Sums the whole-pixel advances without kerning.
int CRenderFont::TextWidth(const char32_t* text, size_t count) const {
  int w = 0;
  for (size_t i = 0; i < count; ++i) w += Advance(text[i]);
  return w;
}

SIZE CRenderFont::GetTextExtent(const char* gbk, int length) const {
  // One buffer per thread keeps its capacity between calls and lets several threads measure text
  // at once.
  thread_local std::u32string text;
  DecodeGbkText(gbk, length, text);
  SIZE size;
  size.cx = TextWidth(text.data(), text.size());
  size.cy = m_metrics.tmHeight;
  return size;
}

// ---------------------------------------------------------------------------

bool CFont::CreateFontIndirect(const LOGFONT* logFont) {
  if (!logFont) return false;
  std::shared_ptr<CRenderFont> font = CRenderFont::Get(*logFont);
  if (!font) return false;
  m_log = *logFont;
  m_font = std::move(font);
  MarkCreated();
  return true;
}

bool CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, std::uint8_t italic,
                       std::uint8_t underline, std::uint8_t strikeOut, std::uint8_t charSet,
                       std::uint8_t outPrecision, std::uint8_t clipPrecision, std::uint8_t quality,
                       std::uint8_t pitchAndFamily, const char* faceName) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfUnderline = underline;
  lf.lfStrikeOut = strikeOut;
  lf.lfCharSet = charSet;
  lf.lfOutPrecision = outPrecision;
  lf.lfClipPrecision = clipPrecision;
  lf.lfQuality = quality;
  lf.lfPitchAndFamily = pitchAndFamily;
  // Copies at most one byte less than the field holds; the zero-filled struct supplies the
  // terminator for longer names.
  if (faceName) std::strncpy(lf.lfFaceName, faceName, sizeof lf.lfFaceName - 1);
  return CreateFontIndirect(&lf);
}

bool CFont::CreatePointFont(int pointSize, const char* faceName) {
  // Tenths of a point at 96 dots per inch: pixels = points * 96 / 72.
  const int height = -((pointSize * 96 + 360) / 720);
  return CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, DEFAULT_QUALITY, DEFAULT_PITCH,
                    faceName);
}

// Returns the LOGFONT as the caller gave it, not the normalised copy used for the cache. The
// result is the number of bytes written, or 0 if there is no font or no destination.
int CFont::GetLogFont(LOGFONT* logFont) const {
  if (!m_font || !logFont) return 0;
  *logFont = m_log;
  return static_cast<int>(sizeof(LOGFONT));
}

std::unique_ptr<CFont> CFont::MakeStock(const LOGFONT& logFont) {
  auto font = std::make_unique<CFont>();
  if (!font->CreateFontIndirect(&logFont)) return nullptr;
  font->MarkStock();
  return font;
}

// Height and face name stay zero, so Realise uses kDefaultFontEm and asks for a CJK face.
LOGFONT DefaultLogFont() {
  LOGFONT lf{};
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = GB2312_CHARSET;
  return lf;
}
