// A test of a device tree on a started collection thread: a data centre with
// the float objects "Level" and "Setpoint", a device factory that knows the
// port devices (a subclass adds the devices it puts under them), the tree
// loaded from its stored bytes and the thread that collects it. The thread
// is stopped and the tree and the centre go before the subclass's TearDown
// goes on. Header only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "devices/DevObj.h"
#include "devices/DevTestStreams.h"
#include "os/Messages.h"
#include "ports/PortDevices.h"
#include "rtdb/CenterData.h"
#include "script/ThreadCollect.h"
#include "support/DataCentreBuilder.h"

class CollectionThreadTest : public ::testing::Test {
protected:
  void SetUp() override {
    DataCentreBuilder builder;
    level = builder.AddFloat("Level", 0.0f);
    setpoint = builder.AddFloat("Setpoint", 0.0f);
    builder.Build(centre);
    SetCenterData(&centre);
    RegisterPortDevices(factory);
  }
  void TearDown() override {
    if (thread) {
      EXPECT_TRUE(CThreadCollect::StopAndJoin(thread, 10000));
    }
    root.reset();
    SetCenterData(nullptr);
  }

  // Makes the root device of the type and loads the tree from its bytes.
  void LoadRoot(const CTestBytes& bytes, std::int32_t type) {
    CDevLoadContext context(factory);
    auto in = Reading(bytes);
    root = factory.CreateDevice(type);
    ASSERT_TRUE(root->LoadStream(*in, context));
  }
  // Starts the collection thread of the loaded tree.
  void StartThread() {
    thread = std::make_unique<CThreadCollect>(&root->GetCollectDevice(), nullptr);
    ASSERT_TRUE(thread->CreateThread());
    thread->ResumeThread();
  }
  // Asks the thread for one collection of the tree.
  bool PostCollect() {
    return ::PostThreadMessage(thread->m_nThreadID, WMD_DEVICE_COLLECT, root->GetMessageParam(), 0) != 0;
  }
  float Level() {
    float v = -1.0f;
    centre.GetFloatValue(level, v);  // read by a display: the channel stays in use
    return v;
  }

  CCenterData centre;
  CDevFactory factory;
  std::int32_t level = -1;
  std::int32_t setpoint = -1;
  std::unique_ptr<CDevObj> root;
  std::unique_ptr<CThreadCollect> thread;
};
