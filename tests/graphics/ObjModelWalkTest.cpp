// The walk of compiled object references over an instance tree read from
// hand-written bytes: every failure answer, the direct data path, child
// steps from the end, the system object, data objects, window objects sent
// to a main window that records them, and script devices.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "common/ByteStream.h"
#include "common/MainWindowMessages.h"
#include "graphics/ObjModel.h"
#include "graphics/ObjModelInst.h"
#include "graphics/ObjRecords.h"
#include "os/Messages.h"
#include "rtdb/CenterData.h"
#include "rtdb/ObjModelNode.h"
#include "script/BuiltinTable.h"
#include "script/CenterDataAccess.h"
#include "script/ScriptEngine.h"
#include "script/ScriptRun.h"
#include "script/ScriptStack.h"
#include "script/ScriptTemps.h"
#include "support/ByteBuilder.h"
#include "support/DataCentreBuilder.h"
#include "ui/Window.h"

namespace {

// A compiled reference: the steps in walking order (the first is stored
// last).
CByteArray Ref(std::vector<std::array<std::int32_t, 3>> steps) {
  CTestBytes b;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) b.I32((*it)[0]).I32((*it)[1]).I32((*it)[2]);
  return b.Array();
}

CByteArray Words(std::vector<std::int32_t> words) {
  CTestBytes b;
  for (std::int32_t w : words) b.I32(w);
  return b.Array();
}

CTestBytes& Node(CTestBytes& b, const std::string& name, std::int32_t kind, std::int32_t id, std::int32_t children) {
  return b.Str(name).Str("").I32(0).I32(kind).I32(id).I32(children);
}

// The main window's object-model requests, answered as a window document
// would for the object "tank": its property 3 reads 77.
class RecordingMainWindow final : public CWnd {
public:
  int sets = 0;
  CString lastText;
  std::uint32_t lastProp = 0;

protected:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMU_OBJ_SET_PROPERTY || message == WMU_OBJ_GET_PROPERTY) {
      auto* record = reinterpret_cast<CObjPropRecord*>(lParam);
      record->bHandled = record->pTarget->m_strName == "tank" ? 1 : 0;
      lastProp = record->nPropId;
      if (message == WMU_OBJ_SET_PROPERTY) {
        ++sets;
        lastText = record->strValue;
      } else {
        record->nType = 1;
        record->nValue = 77;
      }
      return 0;
    }
    if (message == WMU_OBJ_CALL_METHOD) {
      auto* record = reinterpret_cast<CObjMethodRecord*>(lParam);
      record->bHandled = 1;
      record->pStack->PushFloat(5.0f);
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
};

class FakeDevices final : public IObjModelDeviceCalls {
public:
  bool CallScriptDeviceMethod(CObjMethodRecord& record) override {
    names.push_back(record.pTarget->m_strName.str());
    if (answer) record.bHandled = 1;
    return present;
  }
  bool present = true;
  bool answer = true;
  std::vector<std::string> names;
};

BuiltinResult PushFortyTwo(CBuiltinCall& call) {
  call.PushFloat(42.0f);
  return 0;
}

class ObjModelWalkTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitUiThread();
    DataCentreBuilder b;
    level = b.AddFloat("level", 1.5f);
    count = b.AddInteger("count", 3);
    b.Build(centre);
    builtins.Register(7, &PushFortyTwo);
    // root (id 0): system (id 1), window "main" (id 12, three objects),
    // devices container (id 4, one device "pump"), data "count".
    CTestBytes t;
    Node(t, "root", 0, 0, 4);
    Node(t, "system", OBJKIND_SYSTEM, 1, 0);
    Node(t, "main", OBJKIND_WINDOW, 12, 3);
    Node(t, "tank", 0x101, 20, 0);
    Node(t, "valve", 0x102, 21, 0);
    Node(t, "tank", OBJKIND_CHILD_BASE, 22, 0);
    Node(t, "devices", OBJKIND_DEVICES, 4, 1);
    Node(t, "pump", OBJKIND_CHILD_BASE + 3, 5, 0);
    Node(t, "count", 0x16, 6, 0);
    CByteStream stream;
    stream.WriteBytes(t.Array());
    stream.Finish().SetMode(0);
    ASSERT_TRUE(root.LoadFromStream(stream));
    CObjModelNode system;
    system.m_nId = OBJTYPE_SYSTEM;
    system.m_arrMethods.resize(2);
    system.m_arrMethods[0].m_nId = 3;
    system.m_arrMethods[1].m_nId = 7;
    typeRoot.m_nId = 0;
    typeRoot.m_arrChildren.push_back(system);
    context.pCentre = &centre;
    context.pEngine = &engine;
    context.pTypeRoot = &typeRoot;
    context.pDevices = &devices;
    root.SetContext(&context);
  }
  void TearDown() override {
    SetMainWindowTarget(nullptr);
    if (main.GetSafeHwnd() != nullptr) main.DestroyWindow();
  }
  void CreateMainWindow() {
    ASSERT_TRUE(main.CreateEx(0, nullptr, CString(), WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0));
    SetMainWindowTarget(main.GetSafeHwnd());
  }
  std::int32_t Set(CByteArray path, float f, std::int32_t i = 0, const char* text = "", std::int32_t type = 2) {
    return root.SetPropertyByRef(path, f, i, CString(text), type);
  }
  std::int32_t Get(CByteArray path, float& f, std::int32_t& i, CString& text, std::int32_t& type) {
    return root.GetPropertyByRef(path, f, i, text, type);
  }
  std::int32_t Call(CByteArray path) { return root.CallMethodByRef(path, frame); }

  CCenterData centre;
  CCenterDataAccess access{centre};
  CBuiltinTable builtins;
  CScriptEngine engine{access, builtins};
  CObjModelNode typeRoot;
  FakeDevices devices;
  CObjModelContext context;
  CObjModelInst root;
  RecordingMainWindow main;
  CScriptStackStorage<64, 8> storage;
  CScriptTemps temps;
  CScriptRunResources resources;
  CScriptFrame frame{storage.Stack(), temps, resources, true};
  std::int32_t level = 0;
  std::int32_t count = 0;
};

struct FailCase {
  const char* name;
  CByteArray path;
};

TEST_F(ObjModelWalkTest, EveryPathThatDoesNotResolveAnswersOneForAllThreeWalks) {
  CByteArray elevenBytes;
  elevenBytes.SetSize(11);
  const FailCase cases[] = {
      {"11 bytes", elevenBytes},
      {"empty", CByteArray()},
      {"child index past the last", Ref({{2, 0, 4}, {0, 0, 0}})},
      {"negative child index", Ref({{2, 0, -1}, {0, 0, 0}})},
      {"id mismatch", Ref({{2, 9, 1}, {0, 0, 0}})},
      {"child step as the last step", Ref({{2, 0, 1}})},
      {"a kind without operations", Ref({{2, 0, 2}, {0, 4, 0}, {1, 4, 0}})},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    float f = 0;
    std::int32_t i = 0, type = 0;
    CString text;
    EXPECT_EQ(Set(c.path, 1.0f), 1);
    EXPECT_EQ(Get(c.path, f, i, text, type), 1);
    EXPECT_EQ(Call(c.path), 1);
  }
  // A property step in a method walk, a method step in a property walk.
  float f = 0;
  std::int32_t i = 0, type = 0;
  CString text;
  EXPECT_EQ(Call(Ref({{2, 0, 3}, {0, 6, 0}})), 1);
  EXPECT_EQ(Set(Ref({{2, 0, 3}, {1, 6, 0}}), 1.0f), 1);
  EXPECT_EQ(Get(Ref({{2, 0, 3}, {1, 6, 0}}), f, i, text, type), 1);
  // An unknown step kind answers 0 and does nothing.
  EXPECT_EQ(Set(Ref({{2, 0, 3}, {7, 6, 0}}), 1.0f), 0);
  EXPECT_EQ(Call(Ref({{5, 0, 0}})), 0);
  // Without a context nothing is walked.
  CObjModelInst bare;
  CByteArray path = Ref({{0, 0, 0}});
  EXPECT_EQ(bare.SetPropertyByRef(path, 1.0f, 0, CString(), 2), 1);
}

TEST_F(ObjModelWalkTest, TheDirectPathSetsADataObjectWithoutWalkingAndLeavesThePath) {
  CByteArray direct = Words({0, level, 0, 2, 19, level, 2, 16, 0});
  EXPECT_EQ(root.SetPropertyByRef(direct, 7.25f, 0, CString(), 2), 0);
  EXPECT_EQ(direct.GetSize(), 36);
  float v = 0;
  centre.GetFloatValue(level, v);
  EXPECT_EQ(v, 7.25f);
  float f = 0;
  std::int32_t i = 0, type = 0;
  CString text;
  EXPECT_EQ(Get(direct, f, i, text, type), 0);
  EXPECT_EQ(f, 7.25f);
  // The sixth word differs: walked step by step, and the root's id 0 is
  // not 16.
  CByteArray walked = Words({0, level, 0, 2, 19, level + 1, 2, 16, 0});
  EXPECT_EQ(root.SetPropertyByRef(walked, 9.0f, 0, CString(), 2), 1);
  centre.GetFloatValue(level, v);
  EXPECT_EQ(v, 7.25f);
}

TEST_F(ObjModelWalkTest, ChildStepsAreTakenFromTheEndAndTheLastStepActsOnTheInstanceReached) {
  // root -> child 3 ("count", a data object): property 0 of data id count.
  EXPECT_EQ(Set(Ref({{2, 0, 3}, {0, count, 0}}), 0.0f, 11, "", 1), 0);
  std::int32_t v = 0;
  centre.GetIntValue(count, v);
  EXPECT_EQ(v, 11);
  // A step (2, 12, 3) at "main" (id 12, three children) fails.
  EXPECT_EQ(Set(Ref({{2, 0, 1}, {2, 12, 3}, {0, 0, 0}}), 1.0f), 1);
  // A one-step reference at the root acts on the root (kind 0: fails).
  EXPECT_EQ(Set(Ref({{0, 5, 0}}), 1.0f), 1);
}

TEST_F(ObjModelWalkTest, TheSystemObjectReadsSystemVariablesAndRunsBuiltinsByItsTypesMethodList) {
  auto get = [&](std::int32_t prop, std::int32_t& type, float& f, CString& text) {
    CByteArray path = Ref({{2, 0, 0}, {0, 0, prop}});
    std::int32_t i = 0;
    return root.GetPropertyByRef(path, f, i, text, type);
  };
  float f = -1;
  std::int32_t type = 0;
  CString text;
  EXPECT_EQ(get(0, type, f, text), 0);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(get(10, type, f, text), 0);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(get(20, type, f, text), 1);
  EXPECT_EQ(get(-1, type, f, text), 1);
  // Nothing of the system object is set through a reference.
  EXPECT_EQ(Set(Ref({{2, 0, 0}, {0, 0, 0}}), 1.0f), 1);
  // Method 1 runs built-in 7.
  EXPECT_EQ(Call(Ref({{2, 0, 0}, {1, 0, 1}})), 0);
  EXPECT_EQ(storage.Stack().PopFloat(), 42.0f);
  // A method index outside the system type's list, or no system type: 1.
  EXPECT_EQ(Call(Ref({{2, 0, 0}, {1, 0, 2}})), 1);
  EXPECT_EQ(Call(Ref({{2, 0, 0}, {1, 0, -1}})), 1);
  typeRoot.m_arrChildren.clear();
  EXPECT_EQ(Call(Ref({{2, 0, 0}, {1, 0, 1}})), 1);
}

TEST_F(ObjModelWalkTest, WindowObjectsAreServedByTheMainWindowAndAnswerByTheHandledFlag) {
  // No main window: nothing can serve the request.
  EXPECT_EQ(Set(Ref({{2, 0, 1}, {2, 12, 0}, {0, 20, 7}}), 0, 0, "full", 3), 1);
  CreateMainWindow();
  EXPECT_EQ(Set(Ref({{2, 0, 1}, {2, 12, 0}, {0, 20, 7}}), 0, 0, "full", 3), 0);
  EXPECT_EQ(main.sets, 1);
  EXPECT_TRUE(main.lastText == "full");
  EXPECT_EQ(main.lastProp, 7u);
  // "valve" is not known to the window: not handled.
  EXPECT_EQ(Set(Ref({{2, 0, 1}, {2, 12, 1}, {0, 21, 1}}), 1.0f), 1);
  // A child kind 0x10000 under a window is a graphic object as well.
  float f = 0;
  std::int32_t i = 0, type = 0;
  CString text;
  EXPECT_EQ(Get(Ref({{2, 0, 1}, {2, 12, 2}, {0, 22, 3}}), f, i, text, type), 0);
  EXPECT_EQ(i, 77);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(Call(Ref({{2, 0, 1}, {1, 12, 2}})), 0);
  EXPECT_EQ(storage.Stack().PopFloat(), 5.0f);
}

TEST_F(ObjModelWalkTest, ScriptDeviceProceduresRunOnTheCallingThroughTheDeviceCalls) {
  EXPECT_EQ(Call(Ref({{2, 0, 2}, {2, 4, 0}, {1, 5, 0}})), 0);
  EXPECT_EQ(devices.names, (std::vector<std::string>{"pump"}));
  devices.answer = false;
  EXPECT_EQ(Call(Ref({{2, 0, 2}, {2, 4, 0}, {1, 5, 0}})), 1);
  devices.present = false;
  devices.answer = true;
  EXPECT_EQ(Call(Ref({{2, 0, 2}, {2, 4, 0}, {1, 5, 0}})), 1);
  // Properties of a script device are not served.
  EXPECT_EQ(Set(Ref({{2, 0, 2}, {2, 4, 0}, {0, 5, 0}}), 1.0f), 1);
}

TEST_F(ObjModelWalkTest, TheEnginesObjectModelWalksTheDataCentresRootAndThePropertyNamesUseTheTypeRoot) {
  CScriptObjectModel model(centre);
  CByteArray path = Ref({{2, 0, 3}, {0, count, 0}});
  EXPECT_EQ(model.SetPropertyByRef(path, 0, 4, CString(), 1), 1);  // no tree yet
  auto tree = std::make_unique<CObjModelInst>();
  CObjModelInst* raw = tree.get();
  for (int k = 0; k < 4; ++k) {
    auto child = std::make_unique<CObjModelInst>();
    child->m_nKind = k == 3 ? 0x16 : 0x13;
    raw->AddChild(std::move(child));
  }
  raw->SetContext(&context);
  centre.SetObjModelRoot(std::move(tree));
  path = Ref({{2, 0, 3}, {0, count, 0}});
  EXPECT_EQ(model.SetPropertyByRef(path, 0, 4, CString(), 1), 0);
  std::int32_t v = 0;
  centre.GetIntValue(count, v);
  EXPECT_EQ(v, 4);

  CObjModelNode integer;
  integer.m_nId = 22;
  integer.m_arrProps.resize(3);
  integer.m_arrProps[2].m_strName = "Value";
  typeRoot.m_arrChildren.push_back(integer);
  CDataPropertyNames names(&typeRoot);
  int number = -1;
  EXPECT_TRUE(names.FindPropertyNumber(22, CString("VALUE"), number));
  EXPECT_EQ(number, 2);
  EXPECT_FALSE(names.FindPropertyNumber(22, CString("max"), number));
  EXPECT_FALSE(names.FindPropertyNumber(23, CString("Value"), number));
  // Stream-loaded descriptions carry no names: an empty name finds nothing.
  EXPECT_FALSE(names.FindPropertyNumber(22, CString(), number));
}

TEST_F(ObjModelWalkTest, TheLoaderFillsTheRootAndBothTypeRootsFromTheirStreamForms) {
  CObjModelNode first, second;
  CObjModelLoader loader(&first, &second, &context);
  CTestBytes tree;
  Node(tree, "root", 0, 0, 1);
  Node(tree, "w", OBJKIND_WINDOW, 1, 0);
  CByteStream stream;
  stream.WriteBytes(tree.Array());
  stream.Finish().SetMode(0);
  std::unique_ptr<IObjModelInstance> loaded;
  ASSERT_TRUE(loader.LoadInstanceTree(stream, loaded));
  auto* inst = dynamic_cast<CObjModelInst*>(loaded.get());
  ASSERT_NE(inst, nullptr);
  EXPECT_EQ(inst->GetContext(), &context);
  EXPECT_EQ(inst->GetChildCount(), 1u);
  // A type node: five words, no descriptions, one child with id 16, no
  // categories.
  CTestBytes node;
  node.I32(0).I32(1).I32(0).I32(0).I32(-1).I32(0).I32(0).I32(0).I32(1);
  node.I32(16).I32(1).I32(0).I32(0).I32(-1).I32(0).I32(0).I32(0).I32(0).I32(0).I32(0);
  node.I32(0).I32(0);
  for (CObjModelNode* target : {&first, &second}) {
    CByteStream types;
    types.WriteBytes(node.Array());
    types.Finish().SetMode(0);
    ASSERT_TRUE(target == &first ? loader.LoadTypeNode(types) : loader.LoadDeviceScriptTypes(types));
    ASSERT_EQ(target->m_arrChildren.size(), 1u);
    EXPECT_EQ(target->m_arrChildren[0].m_nId, 16);
  }
  EXPECT_TRUE(loader.CheckTypeRootIds());
  first.m_arrChildren[0].m_nId = 0;
  EXPECT_FALSE(loader.CheckTypeRootIds());
  // A cut instance tree leaves the data centre's root alone.
  CTestBytes cut;
  Node(cut, "root", 0, 0, 2);
  CByteStream bad;
  bad.WriteBytes(cut.Array());
  bad.Finish().SetMode(0);
  std::unique_ptr<IObjModelInstance> none;
  EXPECT_FALSE(loader.LoadInstanceTree(bad, none));
  EXPECT_EQ(none, nullptr);
}

}  // namespace
