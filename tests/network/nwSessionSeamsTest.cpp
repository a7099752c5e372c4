/*
 * Starts the network from several command lines and counts the log lines: options that ask for no
 * session stay silent, and three session requests share a single notice.
 */
#include "network/nwSessionSeams.h"

#include "cCore/cCommandLine.h"
#include "tests/kit/kit.h"

#include <gtest/gtest.h>

TEST(nwSessionSeams, ASessionOptionStartsNothingWithOneLine) {
    ResetNetworkSeams();
    EXPECT_TRUE(nwInitialise());
    kit::CoreLogLines log;
    SetCommandLine("/map 1");
    StartNetworkFromOptions();
    EXPECT_TRUE(log.lines.empty()) << "no session wanted: nothing to say";
    // "/server" comes twice, so neither a repeated nor a different option may log again.
    for (const char* options : {"/server", "/connect 127.0.0.1", "/server"}) {
        SetCommandLine(options);
        StartNetworkFromOptions();
    }
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("network sessions are not built yet (net-2)"), std::string::npos) << log.lines[0];
    nwShutdown();
    SetCommandLine(nullptr);
}
