#include <gtest/gtest.h>

#include <mosquitto.h>

#include "tools/meltrion-log/mqtt_broker_connection.h"

// libmosquitto 2.0.11 answers "Unknown error." for several codes a client meets, the keep-alive
// among them: each has a text of its own here.
TEST(MosquittoErrorText, EveryCodeHasAPlainText)
{
    for (int rc = MOSQ_ERR_AUTH_CONTINUE; rc <= MOSQ_ERR_ALREADY_EXISTS; ++rc) {
        const std::string text = mosquittoErrorText(rc);
        EXPECT_FALSE(text.empty()) << rc;
        EXPECT_EQ(text.find("Unknown error"), std::string::npos) << rc;
        EXPECT_NE(text.back(), '.') << rc << ": " << text;
    }
    EXPECT_EQ(mosquittoErrorText(MOSQ_ERR_KEEPALIVE), "the broker did not answer within 10 s");
    EXPECT_EQ(mosquittoErrorText(MOSQ_ERR_CONN_LOST), "The connection was lost");
}
