#include "desk/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "krpbus/address/ksl_util.h"
#include "tests/kit/temporary_directory.h"

using desk::CommandLine;
using desk::Milliseconds;
using desk::Options;
using desk::Source;
using desk::TimedNotice;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

struct Parsed {
    CommandLine commandLine;
    std::string out;
    std::string errors;
};

Parsed parse(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream errors;
    Parsed parsed;
    parsed.commandLine = desk::readCommandLine(arguments, out, errors);
    parsed.out = out.str();
    parsed.errors = errors.str();
    return parsed;
}

Options optionsOf(const std::vector<std::string>& arguments) {
    Parsed parsed = parse(arguments);
    EXPECT_EQ(parsed.errors, "");
    EXPECT_EQ(parsed.out, "");
    return parsed.commandLine.options.value_or(Options{});
}

// What is said about a command line that is refused, without the hint that follows.
std::string errorOf(const std::vector<std::string>& arguments) {
    const Parsed parsed = parse(arguments);
    EXPECT_FALSE(parsed.commandLine.options.has_value());
    EXPECT_EQ(parsed.commandLine.exitCode, 2);
    EXPECT_EQ(parsed.out, "");
    static const std::string kFront = "desklogger: ";
    static const std::string kHint = "\nTry: desklogger --help\n";
    if (!parsed.errors.starts_with(kFront) || !parsed.errors.ends_with(kHint)) {
        return "not of the usual form: " + parsed.errors;
    }
    return parsed.errors.substr(kFront.size(), parsed.errors.size() - kFront.size() - kHint.size());
}

TEST(CommandLine, NeedsNothingForALoggerOfThisMachine) {
    const Options options = optionsOf({});
    EXPECT_EQ(options.identity.mac, KSLUtil::findLowestMAC().toString(std::ios::uppercase));
    EXPECT_EQ(options.source.kind, Source::Kind::Host);
    EXPECT_THAT(options.identity.softwareVersion, HasSubstr("Linux "));
    EXPECT_EQ(options.identity.deviceClass, 1);
    EXPECT_EQ(options.identity.status, 0);
    EXPECT_EQ(options.identity.timeOffset, 0);
    EXPECT_EQ(options.identity.networkOffset, 0);
    EXPECT_EQ(options.bus.host, "");
    EXPECT_EQ(options.bus.port, 20010);
    EXPECT_EQ(options.bus.patience, Milliseconds(10000));
    EXPECT_EQ(options.heartbeat, Milliseconds(500));
    EXPECT_EQ(options.neighboursTimeout, Milliseconds(3000));
    EXPECT_EQ(options.latency, Milliseconds(20));
    EXPECT_EQ(options.audioDirectory, "");
    EXPECT_EQ(options.uploadDirectory, "/tmp");
    EXPECT_FALSE(options.readCommands);
    EXPECT_EQ(options.tell, std::nullopt);
}

TEST(CommandLine, TellsItsVersion) {
    const auto parsed = parse({"--version"});
    EXPECT_FALSE(parsed.commandLine.options);
    EXPECT_EQ(parsed.commandLine.exitCode, 0);
    EXPECT_EQ(parsed.out, "desklogger " DESK_VERSION "\n");
}

TEST(CommandLine, ReadsWhereAudioFilesAre) {
    const Options options = optionsOf({"--audio", "kept", "--uploads", "/var/uploads/"});
    EXPECT_EQ(options.audioDirectory, "kept");
    EXPECT_EQ(options.uploadDirectory, "/var/uploads/");
    EXPECT_EQ(options.uploader, geteuid());
}

TEST(CommandLine, ReadsWhoseUploadsAreTaken) {
    EXPECT_EQ(optionsOf({"--upload-user", "root"}).uploader, 0U);
    EXPECT_EQ(optionsOf({"--upload-user", "4711"}).uploader, 4711U);
    EXPECT_EQ(errorOf({"--upload-user", "nobody here"}),
              "--upload-user: there is no user \"nobody here\"");
}

TEST(CommandLine, ReadsEveryPartOfTheIdentity) {
    const Options options = optionsOf({"--mac",
                                       "02:ab:00:00:00:0f",
                                       "--name",
                                       "Rear axle",
                                       "--source",
                                       "drive",
                                       "--config-name",
                                       "Winter test",
                                       "--timezone",
                                       "Europe/Oslo",
                                       "--software-version",
                                       "4.2",
                                       "--component-name",
                                       "Box",
                                       "--type",
                                       "Handheld Control Unit",
                                       "--status",
                                       "255",
                                       "--time-offset",
                                       "-9223372036854775808",
                                       "--network-offset",
                                       "16"});
    EXPECT_EQ(options.identity.mac, "02:AB:00:00:00:0F");
    EXPECT_EQ(options.identity.name, "Rear axle");
    EXPECT_EQ(options.source.kind, Source::Kind::Drive);
    EXPECT_EQ(options.identity.configName, "Winter test");
    EXPECT_EQ(options.identity.timeZone, "Europe/Oslo");
    EXPECT_EQ(options.identity.softwareVersion, "4.2");
    EXPECT_EQ(options.identity.componentName, "Box");
    EXPECT_EQ(options.identity.deviceClass, 16);
    EXPECT_EQ(options.identity.subType, 21);
    EXPECT_EQ(options.identity.status, 255);
    EXPECT_EQ(options.identity.timeOffset, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(options.identity.networkOffset, 16);
}

TEST(CommandLine, DescribesTheSourceAfterTheMacWhateverTheOrder) {
    EXPECT_EQ(optionsOf({"--source", "drive", "--mac", "02-00-00-00-00-02"}).identity.name,
              "Logger 02:00:00:00:00:02");
}

TEST(CommandLine, TakesATypeWithoutItsFirstWord) {
    EXPECT_EQ(optionsOf({"--type", "relay"}).identity.subType, 22);
    EXPECT_EQ(optionsOf({"--type", "bus-recorder"}).identity.subType, 113);
}

TEST(CommandLine, LetsClassAndSubTypeReplaceThoseOfTheType) {
    const Options options =
        optionsOf({"--component-subtype", "7", "--component-class", "6", "--type", "relay"});
    EXPECT_EQ(options.identity.deviceClass, 6);
    EXPECT_EQ(options.identity.subType, 7);
}

TEST(CommandLine, ReadsTheBusServer) {
    const Options withPort = optionsOf({"--bus", "desk.example:4222"});
    EXPECT_EQ(withPort.bus.host, "desk.example");
    EXPECT_EQ(withPort.bus.port, 4222);
    const Options withoutPort = optionsOf({"--bus", "desk.example"});
    EXPECT_EQ(withoutPort.bus.host, "desk.example");
    EXPECT_EQ(withoutPort.bus.port, 20010);
    EXPECT_EQ(optionsOf({"--bus", "tls://me:secret@desk:4222"}).bus.host,
              "tls://me:secret@desk:4222");
}

TEST(CommandLine, ReadsTheTimes) {
    const Options options = optionsOf({"--heartbeat", "100ms", "--neighbours-timeout", "400ms",
                                       "--connect-timeout", "0s", "--latency", "1s"});
    EXPECT_EQ(options.heartbeat, Milliseconds(100));
    EXPECT_EQ(options.latency, Milliseconds(1000));
    EXPECT_EQ(options.neighboursTimeout, Milliseconds(400));
    EXPECT_EQ(options.bus.patience, Milliseconds(0));
}

TEST(CommandLine, ReadsNoticesInTheirOrder) {
    EXPECT_THAT(optionsOf({"--notify", "8-loggerOff@2s", "--notify", "1-config"}).notices,
                ElementsAre(TimedNotice{"8-loggerOff", Milliseconds(2000)},
                            TimedNotice{"1-config", Milliseconds(0)}));
}

TEST(CommandLine, ReadsTheRestOfWhatALoggerDoes) {
    const TemporaryDirectory directory;
    const std::string file = directory.write("s.json", R"({"requests": {"23": {"busy": 4}}})");
    const Options options = optionsOf({"--scenario", file, "--commands"});
    EXPECT_EQ(options.scenario.behaviour(23).busy, 4U);
    EXPECT_TRUE(options.readCommands);
    EXPECT_EQ(optionsOf({"--tell", "3-stop"}).tell, "3-stop");
}

TEST(CommandLine, TeachesWithItsHelp) {
    for (const char* const option : {"--help", "-h"}) {
        const Parsed parsed = parse({option});
        EXPECT_EQ(parsed.commandLine.exitCode, 0);
        EXPECT_FALSE(parsed.commandLine.options.has_value());
        EXPECT_EQ(parsed.errors, "");
        for (const char* const text :
             {"--mac", "--scenario FILE.json", "Examples:", "Stratolog Bus Recorder",
              "--notify 8-loggerOff@2s", "It ends with 0"}) {
            EXPECT_THAT(parsed.out, HasSubstr(text));
        }
    }
}

TEST(CommandLine, RefusesWhatItDoesNotKnow) {
    EXPECT_EQ(errorOf({"--colour"}), "The following argument was not expected: --colour");
    EXPECT_EQ(errorOf({"host"}), "FILE.csv: say --source host");
    EXPECT_EQ(errorOf({"--name"}), "--name: 1 required N missing");
    EXPECT_THAT(errorOf({"--mac", "02:00:00:00:00:01", "--mac", "02:00:00:00:00:02"}),
                HasSubstr("--mac"));
}

TEST(CommandLine, TakesARecordingByItsNameAlone) {
    const TemporaryDirectory directory;
    const std::string file = directory.write("lap.csv", "time,a\n0,1\n");
    EXPECT_EQ(optionsOf({file}).source.file, file);
    EXPECT_THAT(errorOf({file, "--source", "host"}), HasSubstr("--source"));
    EXPECT_EQ(errorOf({"nowhere.csv"}),
              "FILE.csv: \"nowhere.csv\" is neither host nor drive nor a file that exists");
}

TEST(CommandLine, TakesTheRateOfLiveValues) {
    EXPECT_EQ(optionsOf({}).rate, std::nullopt);
    EXPECT_EQ(optionsOf({"--rate", "0.5"}).rate, 0.5);
    EXPECT_EQ(optionsOf({"--rate", "10000"}).rate, 10000.0);
    for (const char* rate : {"0", "-1", "nan", "10001", "0.001", "5x", "fast"}) {
        EXPECT_EQ(errorOf({"--rate", rate}),
                  "--rate: \"" + std::string(rate) + "\" is not a number from 0.01 to 10000");
    }
}

TEST(CommandLine, RefusesValuesThatMeanNothing) {
    EXPECT_EQ(errorOf({"--mac", "02:00"}),
              "--mac: \"02:00\" is not a MAC address like 02:00:00:00:00:01");
    EXPECT_EQ(errorOf({"--type", "Toaster"}),
              "--type: \"Toaster\" is none of: Stratolog2, Handheld Control Unit, Stratolog Relay, "
              "Stratolog Pocket, Stratolog Bus Recorder, Stratolog Sprint, unknown");
    EXPECT_EQ(errorOf({"--source", "nowhere.csv"}),
              "--source: \"nowhere.csv\" is neither host nor drive nor a file that exists");
    EXPECT_EQ(errorOf({"--notify", "loggerOff"}),
              "--notify: \"loggerOff\" is not a logger state like 8-loggerOff");
    EXPECT_EQ(errorOf({"--notify", "8-loggerOff@soon"}),
              "--notify: \"soon\" is not a length of time; write it like 500ms, 2s or 1min, up to "
              "a day");
    EXPECT_EQ(errorOf({"--tell", "config"}),
              "--tell: \"config\" is not a logger state like 1-config");
    EXPECT_EQ(errorOf({"--scenario", "nowhere.json"}),
              "--scenario: nowhere.json: the file cannot be read");
}

TEST(CommandLine, RefusesNumbersOutOfRange) {
    for (const char* const option :
         {"--status", "--component-class", "--component-subtype", "--network-offset"}) {
        for (const std::string value : {"256", "-1", "x", "1.5", ""}) {
            EXPECT_EQ(errorOf({option, value}), std::string(option) + ": \"" + value +
                                                    "\" is not a whole number from 0 to 255");
        }
    }
    EXPECT_EQ(errorOf({"--time-offset", "9223372036854775808"}),
              "--time-offset: \"9223372036854775808\" is not a whole number from "
              "-9223372036854775808 to 9223372036854775807");
}

TEST(CommandLine, RefusesABusServerWithoutAUsablePort) {
    for (const std::string server : {"desk:", "desk:0", "desk:65536", "desk:x", ":20010", "a:1 "}) {
        EXPECT_EQ(errorOf({"--bus", server}),
                  "--bus: \"" + server + "\" is not host:port with a port from 1 to 65535");
    }
}

TEST(CommandLine, RefusesTimesThatCannotWork) {
    EXPECT_EQ(errorOf({"--heartbeat", "1s"}),
              "--neighbours-timeout: must be at least four times --heartbeat");
    EXPECT_EQ(errorOf({"--heartbeat", "9ms"}), "--heartbeat: must be 10ms or more");
    EXPECT_EQ(errorOf({"--connect-timeout", "5"}),
              "--connect-timeout: \"5\" is not a length of time; write it like 500ms, 2s or 1min, "
              "up to a day");
}

TEST(BusAddress, SaysWhereTheClientWillConnectTo) {
    unsetenv("KRPBUS_SERVER");
    EXPECT_EQ(desk::BusAddress{}.describe(), "127.0.0.1:20010");
    EXPECT_EQ(optionsOf({"--bus", "desk:7"}).bus.describe(), "desk:7");
    EXPECT_EQ(optionsOf({"--bus", "nats://desk"}).bus.describe(), "nats://desk");
    setenv("KRPBUS_SERVER", "other:8", 1);
    EXPECT_EQ(desk::BusAddress{}.describe(), "other:8");
}

TEST(BusAddress, KeepsPasswordsToItself) {
    EXPECT_EQ(optionsOf({"--bus", "tls://desk:p@ss@bus:7"}).bus.describe(), "tls://bus:7");
    setenv("KRPBUS_SERVER", "user:secret@other:8", 1);
    EXPECT_EQ(desk::BusAddress{}.describe(), "other:8");
}

TEST(LoggerState, IsADigitAndAWord) {
    for (const char* const state : {"1-config", "8-loggerOff", "3-stop", "5-x"}) {
        EXPECT_TRUE(desk::isLoggerState(state)) << state;
    }
    for (const char* const text : {"", "1", "1-", "config", "x-config", "1_config", "1-con fig",
                                   "1-config\n", "12-config"}) {
        EXPECT_FALSE(desk::isLoggerState(text)) << text;
    }
}

}  // namespace
