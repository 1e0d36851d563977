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
#include "os/Sync.h"
#include "ports/PortDevices.h"
#include "rtdb/CenterData.h"
#include "script/StgyFuncDev.h"
#include "script/ThreadCollect.h"
#include "support/DataCentreBuilder.h"
#include "support/ThreadSignalHost.h"

class CollectionThreadTest : public ::testing::Test {
protected:
  void SetUp() override {
    DataCentreBuilder builder;
    level = builder.AddFloat("Level", 0.0f);
    setpoint = builder.AddFloat("Setpoint", 0.0f);
    builder.Build(centre);
    SetCenterData(&centre);
    EXPECT_TRUE(RegisterPortDevices(factory));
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
  // Starts the collection thread of the loaded tree as the device start
  // does: the thread is resumed once it has bound the tree (which queues
  // the run's initialisation ahead of every request the test posts).
  void StartThread() {
    thread = std::make_unique<CThreadCollect>(&root->GetCollectDevice(), &host);
    ASSERT_TRUE(thread->CreateThread());
    ASSERT_EQ(WAIT_OBJECT_0, host.done.Wait(30000));
    thread->ResumeThread();
  }
  // Asks the thread for one collection of the tree.
  bool PostCollect() {
    return ::PostThreadMessage(thread->m_nThreadID, WMD_DEVICE_COLLECT, root->GetMessageParam(), 0) != 0;
  }
  // One collection of the tree as a strategy's "collect now" asks for it:
  // under the thread's request lock, waiting for the done event the thread
  // sets after it. What the collection wrote is then seen by what the test
  // reads next. False when the collection did not end in time.
  bool CollectNowAndWait(DWORD limitMs = 30000) {
    const std::shared_ptr<CRequestSync> sync = thread->GetRequestSync();
    CSingleLock lock(&sync->lock, TRUE);
    sync->done.ResetEvent();
    if (!::PostThreadMessage(thread->m_nThreadID, STGY_WMD_COLLECT_NOW, root->GetMessageParam(), 0)) return false;
    return sync->done.Wait(limitMs) == WAIT_OBJECT_0;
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
  CThreadSignalHost host;
  std::unique_ptr<CThreadCollect> thread;
};
