// CDrawFilePlay: shows a picture file named by a string data object or by a
// fixed path. A refresh pass that finds a new path (compared without case)
// reads the file; the next paint decodes it as a BMP file and draws it in
// the object's frame, aligned or stretched and clipped to the frame.
#pragma once

#include <cstdint>
#include <vector>

#include "gdi/Dib.h"
#include "graphics/DrawObj.h"
#include "os/CString.h"
#include "os/Collections.h"

constexpr std::uint32_t DRAW_CODE_FILEPLAY = 0x5034;

// The longest picture file the player reads.
constexpr std::size_t kMaxPlayerFileBytes = std::size_t(32) << 20;

namespace ctrl {
class IItems;
}

class CDrawFilePlay : public CDrawCtrl {
  DECLARE_DRAW_CLASS()
  CDrawFilePlay();
  ~CDrawFilePlay() override;

  // The archive form, both directions.
  void Serialize(CArchive& ar) override;

  std::int32_t Update(CDrawView* pView, std::int32_t nReason) override;
  void Draw(CDC* pDC, CDC* pClipDC) override;
  void GetRect(CRect* pOut) const override;

  // Reads the file of the current path (modes 0 and 1).
  void LoadFile();
  // Mode 0: the bytes read become the picture; every mode drops the bytes.
  void DecodePicture();
  // Where the picture goes in the image rectangle.
  CRect PlacePicture() const;

  COwnerBitmap m_picture;
  CString m_strCurPath;
  CString m_strLoadedPath;
  CRect m_rcImage;
  std::int32_t m_nDecodedStamp = -1;
  std::int32_t m_nSecondValue = 1;
  std::int32_t m_nLoadStamp = -1;
  std::vector<BYTE> m_fileBytes;
  CByteArray m_condition;
  std::int32_t m_nPathId = -1;
  std::int32_t m_nPathType = 0;
  std::int32_t m_nSecondId = -1;
  std::int32_t m_nSecondType = 0;
  CString m_strFixedPath;
  // Item 5 as the archive form stores it; nothing reads it.
  CString m_strArchiveName;
  std::int32_t m_bUseData = 0;
  std::int32_t m_nMode = 0;
  CString m_strText1, m_strText2, m_strText3;
  std::int32_t m_bInvert = 0;
  std::int32_t m_bStretch = 0;
  std::int32_t m_nHAlign = 0;
  std::int32_t m_nVAlign = 0;

protected:
  bool LoadTail(CGraphReader& in) override;

private:
  bool FileItems(ctrl::IItems& io, CString& item5);
  void AfterLoad();
  void ReadSecondValue();
};
