#include "krpbus/client/nats_subject.h"

#include <gtest/gtest.h>

#include "krpbus/client/server_url.h"

#include <cstdlib>

namespace {

const std::string kMac = "02:00:00:00:00:01";

std::string token(const std::string& name) {
    std::string text;
    krpbus::appendToken(text, name);
    return text;
}

TEST(NatsSubject, NamesParticipantsBusesAndEverybody) {
    EXPECT_EQ(krpbus::participantSubject(kMac, "HandheldServer"),
              "krp.02:00:00:00:00:01.to.HandheldServer");
    EXPECT_EQ(krpbus::busSubject(kMac, "Trigger"), "krp.02:00:00:00:00:01.bus.Trigger");
    EXPECT_EQ(krpbus::busSubject("", "Trigger"), "krp.*.bus.Trigger");
    EXPECT_EQ(krpbus::everybodySubject(kMac), "krp.02:00:00:00:00:01.all");
    EXPECT_EQ(krpbus::probeSubject(kMac, "a", "b.c"), "krp.02:00:00:00:00:01.to.a.probe.b%2Ec");
    EXPECT_EQ(krpbus::probeWildcard(kMac, "a"), "krp.02:00:00:00:00:01.to.a.probe.*");
}

TEST(NatsSubject, NamesWhereLiveDataIsSentOnceForAll) {
    using krpbus::LiveData;
    using krpbus::LiveReach;
    EXPECT_EQ(krpbus::liveSubject(kMac, LiveData::Signals, LiveReach::OwnLogger),
              "krp.02:00:00:00:00:01.bus.live.signals.own");
    EXPECT_EQ(krpbus::liveSubject("", LiveData::Loads, LiveReach::OtherLoggers),
              "krp.*.bus.live.loads.others");
    EXPECT_TRUE(krpbus::isLiveSubject("krp.02:00:00:00:00:01.bus.live.loads.others"));
    for (const char* text : {"", "krp", "krp.M", "krp.M.bus.live", "krp.M.to.a.bus.live.x",
                             "krp.M.to.HandheldServer", "krq.M.bus.live.signals.own"}) {
        EXPECT_FALSE(krpbus::isLiveSubject(text)) << text;
    }
    EXPECT_FALSE(krpbus::isLiveSubject(krpbus::busSubject(kMac, "live.signals.own")))
        << "a bus of that name";
}

TEST(NatsSubject, EncodesWhatATokenCannotHold) {
    EXPECT_EQ(token("a b.c*d>e%f"), "a%20b%2Ec%2Ad%3Ee%25f");
    EXPECT_EQ(token("\t\r\n\x7F\xC3\xA4"), "%09%0D%0A%7F%C3%A4");
    EXPECT_EQ(token(std::string("\0", 1)), "%00");
    EXPECT_EQ(token(""), "%");
    EXPECT_EQ(token("17_KLV4711-$/:"), "17_KLV4711-$/:");
}

TEST(NatsSubject, DecodesEachNameItHasEncoded) {
    for (int byte = 0; byte < 256; ++byte) {
        const std::string name = {'a', static_cast<char>(byte), 'b'};
        EXPECT_EQ(krpbus::decodeToken(token(name)), name) << byte;
    }
    EXPECT_EQ(krpbus::decodeToken("%"), "");
}

TEST(NatsSubject, RefusesATokenThatItHasNotEncoded) {
    for (const char* text : {"", "a%", "a%2", "a%2g", "%2e", "%%"}) {
        EXPECT_EQ(krpbus::decodeToken(text), std::nullopt) << text;
    }
}

TEST(NatsSubject, FindsTheParticipantOfASubject) {
    const auto address = krpbus::parseParticipantSubject("krp.02:00:00:00:00:01.to.a%2Eb");
    ASSERT_TRUE(address);
    EXPECT_EQ(address->mac, kMac);
    EXPECT_EQ(address->participant, "a.b");
    for (const char* text :
         {"", "krp", "krp.M", "krp.M.to", "krp.M.to.", "krp.M.bus.a", "krp.M.all", "krq.M.to.a",
          "krp.M.to.a.b", "krp.M.to.a%", "krp.M%2.to.a", "krp..to.a"}) {
        EXPECT_FALSE(krpbus::parseParticipantSubject(text)) << text;
    }
}

TEST(NatsSubject, FindsTheAddressOfAProbe) {
    EXPECT_EQ(krpbus::parseProbeSubject(krpbus::probeSubject(kMac, "a", "ksl://0/M/x.probe.y")),
              "ksl://0/M/x.probe.y");
    EXPECT_EQ(krpbus::parseProbeSubject(krpbus::participantSubject(kMac, "a")), std::nullopt);
}

TEST(ServerUrl, IsTheHostGiven) {
    setenv("KRPBUS_SERVER", "elsewhere:1", 1);
    EXPECT_EQ(krpbus::serverUrl("logger", 20010), "nats://logger:20010");
    EXPECT_EQ(krpbus::serverUrl("::1", 20010), "nats://[::1]:20010");
    EXPECT_EQ(krpbus::serverUrl("tls://user:word@logger:1", 20010), "tls://user:word@logger:1");
}

TEST(ServerUrl, IsTheOneOfTheEnvironmentWithoutAHost) {
    setenv("KRPBUS_SERVER", "elsewhere:4222", 1);
    EXPECT_EQ(krpbus::serverUrl("", 20010), "nats://elsewhere:4222");
    setenv("KRPBUS_SERVER", "elsewhere", 1);
    EXPECT_EQ(krpbus::serverUrl("", 20010), "nats://elsewhere:20010");
    setenv("KRPBUS_SERVER", "tls://user:word@elsewhere", 1);
    EXPECT_EQ(krpbus::serverUrl("", 20010), "tls://user:word@elsewhere");
    setenv("KRPBUS_SERVER", "[::1]:4222", 1);
    EXPECT_EQ(krpbus::serverUrl("", 20010), "nats://[::1]:4222");
    setenv("KRPBUS_SERVER", "::1", 1);
    EXPECT_EQ(krpbus::serverUrl("", 20010), "nats://[::1]:20010");
    setenv("KRPBUS_SERVER", "[::1]", 1);
    EXPECT_EQ(krpbus::serverUrl("", 20010), "nats://[::1]:20010");
}

TEST(ServerUrl, NamesThePort) {
    EXPECT_EQ(krpbus::serverPort("nats://127.0.0.1:20010"), 20010);
    EXPECT_EQ(krpbus::serverPort("tls://user:1@logger:20010/"), 20010);
    EXPECT_EQ(krpbus::serverPort("nats://[::1]:20010"), 20010);
    EXPECT_EQ(krpbus::serverPort("tls://user:1@logger"), 4222);
    EXPECT_EQ(krpbus::serverPort("nats://[::1]"), 4222);
    EXPECT_EQ(krpbus::serverPort("nats://logger:99999"), 4222);
}

TEST(ServerUrl, IsThisMachineWithoutAnything) {
    unsetenv("KRPBUS_SERVER");
    EXPECT_EQ(krpbus::serverUrl("", 20010), "nats://127.0.0.1:20010");
    setenv("KRPBUS_SERVER", "", 1);
    EXPECT_EQ(krpbus::serverUrl("", 4), "nats://127.0.0.1:4");
}

}  // namespace
