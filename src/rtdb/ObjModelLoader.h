// The object-model parts of the project that the data-centre load reads
// but that belong to the graphic object model: the instance tree and the
// type node inside "VEXO_DATACENTRE", the check of the first type root and
// the device-script types of "VEXO_DSTYPEINFO". The graphic object model
// installs its loader in the data centre; until then CObjModelSkipLoader
// reads past the bytes exactly as their stream forms lay them out, so the
// fields after them load correctly.
//
// Stream forms (int32 little-endian, texts as int32 length and bytes):
//   instance node: name, alias, flag, kind, id, int32 n, n instance nodes;
//   type node: five int32; int32 n, n property descriptions of five int32;
//     int32 n, n method descriptions {int32 k, k int32, three int32};
//     int32 n, n auxiliary descriptions of the same form; int32 n, n type
//     nodes; int32 n, n int32; int32 n, n texts.
#pragma once

#include <memory>

class CByteStream;
class IObjModelInstance;

class IObjModelLoader {
public:
  virtual ~IObjModelLoader() = default;
  // Reads the instance tree at the stream's position (reading mode) and
  // leaves the stream after it. The root for the data centre, or null to
  // keep the one it has. False when the stream ended inside the tree.
  virtual bool LoadInstanceTree(CByteStream& stream, std::unique_ptr<IObjModelInstance>& root) = 0;
  // Reads one type node and copies it into the application's first type
  // root. False when the stream ended inside the node.
  virtual bool LoadTypeNode(CByteStream& stream) = 0;
  // Checks the ids of the first type root (true when every id resolves to
  // its own node).
  virtual bool CheckTypeRootIds() = 0;
  // Loads "VEXO_DSTYPEINFO" into the application's second type root.
  virtual bool LoadDeviceScriptTypes(CByteStream& stream) = 0;
};

// Reads past the object-model bytes and keeps nothing.
class CObjModelSkipLoader : public IObjModelLoader {
public:
  bool LoadInstanceTree(CByteStream& stream, std::unique_ptr<IObjModelInstance>& root) override;
  bool LoadTypeNode(CByteStream& stream) override;
  bool CheckTypeRootIds() override { return true; }
  bool LoadDeviceScriptTypes(CByteStream& stream) override;

  // The skips themselves, for other readers of the same forms.
  static bool SkipInstanceTree(CByteStream& stream);
  static bool SkipTypeNode(CByteStream& stream);
};
