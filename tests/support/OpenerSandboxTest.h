#pragma once

#include "support/RecordingOpener.h"
#include "support/TestSupport.h"

#include <memory>

// A sandboxed test whose desktop opener is the recording stand-in: what the
// code under test opens in the browser is read back from opener.
class OpenerSandboxTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        opener = std::make_unique<RecordingOpener>(root + "/opened.log");
    }
    void TearDown() override {
        opener.reset();
        SandboxTest::TearDown();
    }

    std::unique_ptr<RecordingOpener> opener;
};
