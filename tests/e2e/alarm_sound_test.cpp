// The alarm as a user hears it: the real zentick on an X display of its own,
// a private sound server (PulseAudio, or PipeWire when ZENTICK_SOUND_SERVER
// says "pipewire") with a null sink, the sink's monitor recorded, and the
// program's clock set a few seconds before the alarm minute.

#include <gtest/gtest.h>

#include "support/midi_file.h"
// Xlib's macros (None, Bool) clash with GoogleTest's names: these come last.
#include "support/alarm_run.h"
#include "support/logind.h"
#include "support/power_manager.h"
#include "support/screen_reader.h"
#include "support/sound_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <optional>
#include <utility>

#include <map>
#include <sstream>

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using zentick::test::Alarm;
using zentick::test::DuringAlarm;
using zentick::test::Meanwhile;
using zentick::test::dbfs;
using zentick::test::hearAlarm;
using zentick::test::Recording;
using zentick::test::SoundServer;


class AlarmThroughSoundServer : public ::testing::Test {
protected:
    SoundServer server;
    zentick::test::XDisplay display;  // one connection for the whole test

    const zentick::test::AlarmProgram program{ZENTICK_EXE, FAKETIME_LIBRARY};

    Alarm sound(int buzzer, const std::string& tune, Clock::duration listen, const Meanwhile& meanwhile = {})
    {
        return hearAlarm(server, display, program, buzzer, tune, listen, meanwhile);
    }

    // Sound comes with the alarm tick, never before it and well before the
    // next. The tick's own moment lies between the exec and the window's
    // appearance, plus 3 s; the bound holds for the earlier, the stricter, of
    // the two. How quickly (the 200 ms target) is the benchmark's to measure:
    // a loaded machine stretches it.
    static void expectPromptStart(const Alarm& alarm, const char* mode)
    {
        const auto* first = alarm.firstSound();
        ASSERT_NE(first, nullptr) << mode << ": nothing was heard";
        const auto latest = alarm.latestLatency(*first);
        const auto earliest = alarm.earliestLatency(*first);
        std::printf("%s: first sound %lld to %lld ms after the alarm tick, peak %.1f dBFS\n", mode,
                    static_cast<long long>(earliest.count()), static_cast<long long>(latest.count()), dbfs(first->peak));
        EXPECT_GE(earliest.count(), -20) << mode << ": sound before the alarm tick";
        EXPECT_LE(earliest.count(), 1000) << mode << ": sound came late";
    }
};

TEST_F(AlarmThroughSoundServer, EveryModeIsHeardAsTheUserExpects)
{
    ASSERT_TRUE(server.ready()) << "the private " << server.name() << " did not start";
    ASSERT_TRUE(display.ok()) << "no X display: run this under xvfb-run";
    std::printf("sound server: %s\n", server.name());
    // The desktop's alert sounds turned off: an alarm is no alert sound.
    server.muteAlertSounds();

    {
        SCOPED_TRACE("one beep");
        const Alarm alarm = sound(0, "", 2s);
        ASSERT_TRUE(alarm.programRan);
        expectPromptStart(alarm, "beep");
        if (const auto* first = alarm.firstSound()) {
            EXPECT_GT(alarm.peakIn(first->arrived, 300ms), -35.0) << "the bell is turned down with the alert sounds";
            EXPECT_LT(alarm.audibleShare(first->arrived + 1s, 1s), 0.01) << "one bell, not more";
        }
    }
    {
        SCOPED_TRACE("burst");
        const Alarm alarm = sound(1, "", 3500ms);
        ASSERT_TRUE(alarm.programRan);
        expectPromptStart(alarm, "burst");
        if (const auto* first = alarm.firstSound()) {
            const double share = alarm.audibleShare(first->arrived, 3s, 50ms);
            std::printf("burst: heard in %.0f %% of the 50 ms stretches of the tick after it began (%.0f %% of 10 ms ones)\n",
                        share * 100, alarm.audibleShare(first->arrived, 3s) * 100);
            EXPECT_GT(share, 0.9) << "the burst left pauses in the tick";
            EXPECT_GT(alarm.peakIn(first->arrived, 300ms), -35.0) << "the bells are turned down with the alert sounds";
        }
    }
    {
        SCOPED_TRACE("piano tune");
        zentick::test::AfterTune after;
        const Alarm alarm = sound(2, zentick::test::pianoMelody(), 8s,
                                  [&](DuringAlarm& during) { after = zentick::test::watchTuneEnd(during, program, 5s); });
        ASSERT_TRUE(alarm.programRan);
        expectPromptStart(alarm, "tune");
        ASSERT_TRUE(after.streamGone) << "the tune's stream was never let go";
        if (const auto* last = alarm.lastSoundBefore(*after.streamGone)) {
            const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(*after.streamGone - last->arrived);
            std::printf("tune: stream let go %lld ms after the last audible sample\n", static_cast<long long>(held.count()));
            EXPECT_LE(held.count(), 1000) << "the stream outlived the tune";
        }
        std::printf("tune: CPU over 5 s after its end %ld ticks, an idle clock's %ld\n", after.tuneTicks, after.idleTicks);
        EXPECT_LE(after.tuneTicks, after.idleTicks + 3) << "the clock and its helper were busy after the tune";
        int peak = 0;
        for (const auto& block : alarm.heard)
            peak = std::max(peak, block.peak);
        std::printf("tune: peak %.1f dBFS\n", dbfs(peak));
        EXPECT_GE(dbfs(peak), -6.0) << "the tune is too quiet";
        EXPECT_LE(dbfs(peak), -1.0) << "the tune is too loud";
        EXPECT_TRUE(alarm.tuneWindowStayed) << "the tune's window closed by itself";
    }
    {
        SCOPED_TRACE("loud chords");
        const Alarm alarm = sound(2, zentick::test::loudChords(), 4s);
        ASSERT_TRUE(alarm.programRan);
        int peak = 0;
        int run = 0;
        for (const auto& block : alarm.heard) {
            peak = std::max(peak, block.peak);
            run = std::max(run, block.fullScaleRun);
        }
        std::printf("chords: peak %.1f dBFS, longest full-scale run %d samples\n", dbfs(peak), run);
        EXPECT_GT(dbfs(peak), -6.0) << "nothing loud was heard";
        EXPECT_EQ(run, 0) << "the tune clipped";
    }
}

TEST_F(AlarmThroughSoundServer, SoundTroubleIsToldOrRungThrough)
{
    ASSERT_TRUE(server.ready()) << "the private " << server.name() << " did not start";
    ASSERT_TRUE(display.ok()) << "no X display: run this under xvfb-run";
    {
        SCOPED_TRACE("a tune whose events cannot be read");
        const std::string damaged = zentick::test::unreadableTune();
        std::optional<Clock::time_point> told;
        std::optional<Clock::duration> ended;
        bool saved = false;
        const Alarm alarm = sound(2, damaged, 2s, [&](DuringAlarm& during) {
            told = zentick::test::failureShown(during, 8);
            // A logout with the failure still open: the settings are saved
            // (a new file in place of the old) and the program goes.
            struct stat before {};
            struct stat after {};
            const auto settings = (during.folder / "Zentick.ini").string();
            stat(settings.c_str(), &before);
            ended = during.endSession();
            saved = stat(settings.c_str(), &after) == 0 && after.st_ino != before.st_ino;
        });
        ASSERT_TRUE(alarm.programRan);
        ASSERT_TRUE(told) << "nothing was shown";
        ASSERT_TRUE(ended) << "the session's end left the program running behind its message box";
        EXPECT_TRUE(saved) << "the session's end did not save the settings";
        std::printf("session ended with a failure shown: program gone in %lld ms\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(*ended).count()));
        const auto* bell = alarm.firstSound();
        ASSERT_NE(bell, nullptr) << "no bells in place of the tune";
        const auto apart = std::chrono::duration_cast<std::chrono::milliseconds>(bell->arrived - *told);
        std::printf("damaged tune: first bell %lld ms from the message\n", static_cast<long long>(apart.count()));
        EXPECT_LE(std::chrono::abs(apart).count(), 1000);
    }
    {
        SCOPED_TRACE("the sound server restarted mid-tune");
        Clock::time_point restarted;
        std::optional<Clock::time_point> told;
        const Alarm alarm = sound(2, zentick::test::longMelody(40), 5s, [&](DuringAlarm& during) {
            std::this_thread::sleep_until(during.alarm.started + zentick::test::kFirstTick + 3s);
            during.server.restart();
            restarted = Clock::now();
            during.recordAgain();
            told = zentick::test::failureShown(during, 3);
        });
        ASSERT_TRUE(alarm.programRan);
        ASSERT_TRUE(server.ready()) << "the server did not come back";
        const auto* again = alarm.firstSoundAfter(restarted);
        ASSERT_NE(again, nullptr) << "silence after the server came back: neither the tune nor bells";
        const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(again->arrived - restarted);
        std::printf("server restarted: %s %lld ms after it was back\n", told ? "failure shown, bells" : "the tune again",
                    static_cast<long long>(after.count()));
        if (!told) {
            EXPECT_LE(after.count(), 3000) << "the tune came back late";
        }
    }
    {
        SCOPED_TRACE("the sound server restarted mid-burst");
        Clock::time_point restarted;
        const Alarm alarm = sound(1, "", 4s, [&](DuringAlarm& during) {
            std::this_thread::sleep_until(during.alarm.started + zentick::test::kFirstTick + 1500ms);
            during.server.restart();
            restarted = Clock::now();
            during.recordAgain();
        });
        ASSERT_TRUE(alarm.programRan);
        const auto* again = alarm.firstSoundAfter(restarted);
        ASSERT_NE(again, nullptr) << "no bell after the server came back";
        const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(again->arrived - restarted);
        std::printf("server restarted: bells again %lld ms after it was back\n", static_cast<long long>(after.count()));
        EXPECT_LE(after.count(), 3000) << "the bells came back late";
    }
}

// The computer asleep across the alarm: the program stopped as a suspend
// freezes it (SIGSTOP, its tune helper too), its clock moved on, then let
// go with logind's word that the computer woke. And a clock set forward
// over the alarm minute with no word at all. A stand-in for KDE Plasma's
// power manager is asked to wake the computer for the alarm; logind is
// asked to hold sleep off while the tune sounds.
TEST_F(AlarmThroughSoundServer, AnAlarmSleptThroughSoundsOnWakingOrIsTold)
{
    ASSERT_TRUE(server.ready()) << "the private " << server.name() << " did not start";
    ASSERT_TRUE(display.ok()) << "no X display: run this under xvfb-run";
    const zentick::test::FakeLogind logind;
    ASSERT_TRUE(logind.ready()) << "python3-dbusmock's logind did not start";
    // Its own clock is not the program's, which is set back to the morning of the alarm.
    const zentick::test::FakePowerManager powerManager{false};
    ASSERT_TRUE(powerManager.ready()) << "python3-dbusmock's power manager did not start";
    // 2026-12-08 7:00 in Japan, as Unix time.
    const std::string alarmMinute = std::to_string(1796680800);
    const zentick::test::ScreenReader reader(ZENTICK_ATSPI_WATCH);
    const zentick::test::AlarmProgram watched{
        ZENTICK_EXE, FAKETIME_LIBRARY, {logind.environment(), "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"}};

    struct Case {
        const char* name;
        int buzzer;
        bool tune;
        std::chrono::seconds gap;
        bool asleep;        // stopped and woken with logind's word; else the clock is only set forward
        const char* shown;  // the time box after the gap
        bool heard;         // else told
    } const cases[] = {
        {"3 minutes asleep, one beep", 0, false, 3min, true, "7:02", true},
        {"3 minutes asleep, the tune", 2, true, 3min, true, "7:02", true},
        {"40 minutes asleep, one beep", 0, false, 40min, true, "7:39", false},
        {"the clock set forward from 6:59:55 to 7:01:30", 0, false, 95s, false, "7:01", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t callsBefore = powerManager.calls().size();
        Clock::time_point woke;
        const Alarm alarm = hearAlarm(
            server, display, watched, c.buzzer, c.tune ? zentick::test::pianoMelody() : "", 1s,
            [&](DuringAlarm& during) {
                if (c.asleep) {
                    // Asleep once the click on the alarm box has reached the
                    // program: it asks for its wake-up then.
                    for (int i = 0; i < 100 && powerManager.calls().size() == callsBefore; ++i)
                        std::this_thread::sleep_for(50ms);
                    woke = zentick::test::sleepAndWake(during, logind, c.gap);
                } else {
                    std::this_thread::sleep_until(during.alarm.started + 10s);  // 6:59:55
                    during.clock.forward(c.gap);
                    woke = Clock::now();
                }
                std::this_thread::sleep_for(6s);
            },
            "2026-12-08 06:59:45");
        ASSERT_TRUE(alarm.programRan);
        const auto ms = [&](Clock::time_point at) {
            return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(at - woke).count());
        };
        const auto shown = reader.timeShown(c.shown, woke);
        ASSERT_TRUE(shown) << "the time box never showed " << c.shown;
        const auto* sound = alarm.firstSoundAfter(woke);
        std::printf("%s: time shown %lld ms after, first sound %s\n", c.name, ms(*shown),
                    sound ? (std::to_string(ms(sound->arrived)) + " ms after").c_str() : "none");
        // Logind's word runs the tick at once; a clock set forward waits for the next.
        EXPECT_LE(ms(*shown), c.asleep ? 1000 : 4000) << "the old time stayed";
        if (c.heard) {
            ASSERT_NE(sound, nullptr) << "nothing was heard";
            EXPECT_LE(ms(sound->arrived), 4000) << "the late alarm came late";
        } else {
            EXPECT_EQ(sound, nullptr) << "an alarm 39 minutes late sounded";
            const auto told = reader.noteShown("アラームの時刻 7:00 に鳴らせませんでした", woke);
            ASSERT_TRUE(told) << "the missed alarm was not told";
            EXPECT_LE(ms(*told), 4000);
        }
        // Planned for the alarm minute as the program started; the beep or
        // the tune given (or missed), taken back: exactly one stood at a time.
        std::vector<std::string> calls = powerManager.calls();
        calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(callsBefore));
        ASSERT_FALSE(calls.empty()) << "no wake-up was asked for";
        EXPECT_TRUE(calls.front().starts_with("scheduleWakeup ") && calls.front().ends_with(" " + alarmMinute))
            << ::testing::PrintToString(calls);
        const auto planned = std::ranges::count_if(calls, [](const std::string& call) {
            return call.starts_with("scheduleWakeup");
        });
        EXPECT_EQ(std::ranges::count_if(calls, [](const std::string& call) { return call.starts_with("clearWakeup"); }),
                  planned)
            << "a wake-up outlived the alarm";
    }
    {
        SCOPED_TRACE("asleep while the tune plays");
        Clock::time_point woke;
        bool answered = false;
        std::size_t heldIdle = 9, heldPlaying = 9, heldAfter = 9;
        const Alarm alarm = hearAlarm(server, display, watched, 2, zentick::test::longMelody(40), 1s,
                                      [&](DuringAlarm& during) {
                                          heldIdle = logind.inhibitors().size();
                                          std::this_thread::sleep_until(during.alarm.started + zentick::test::kFirstTick + 2s);
                                          woke = zentick::test::sleepAndWake(during, logind, 10min, true);
                                          std::this_thread::sleep_for(4s);
                                          heldPlaying = logind.inhibitors().size();
                                          // The tune's window still answers: closed, it takes the tune with it.
                                          if (const auto tune = display.findWindow("時間ですよ！"))
                                              display.requestClose(*tune);
                                          for (int i = 0; i < 100 && !answered; ++i) {
                                              std::this_thread::sleep_for(50ms);
                                              answered = !display.isShown("時間ですよ！") && server.streams().empty();
                                          }
                                          for (int i = 0; i < 40 && (heldAfter = logind.inhibitors().size()) != 0; ++i)
                                              std::this_thread::sleep_for(50ms);
                                      });
        ASSERT_TRUE(alarm.programRan);
        const auto* again = alarm.firstSoundAfter(woke);
        ASSERT_NE(again, nullptr) << "silence after waking: neither the tune nor bells";
        std::printf("asleep while the tune plays: sound again %lld ms after waking\n",
                    static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(again->arrived - woke).count()));
        EXPECT_TRUE(answered) << "the tune window did not close, or its sound went on";
        EXPECT_EQ(heldIdle, 0u) << "sleep held off before the alarm";
        EXPECT_EQ(heldPlaying, 1u) << "sleep not held off while the tune plays";
        EXPECT_EQ(heldAfter, 0u) << "sleep still held off after the tune's window closed";
    }
}

// A bus's socket as the probe takes it: its path, or "@" and its abstract name.
std::string socketOf(const std::string& address)
{
    std::string name = address.substr(address.find('=') + 1);
    name = name.substr(0, name.find(','));
    return address.starts_with("unix:abstract=") ? "@" + name : name;
}

// What the probe wrote ("<role> <try> <value> <errno>" lines) until its
// "done", waited for up to 10 s.
std::map<std::string, std::pair<long long, int>> probeResults(int from, const std::string& role)
{
    std::map<std::string, std::pair<long long, int>> results;
    std::string pending;
    const auto until = Clock::now() + 10s;
    while (!results.contains("done") && Clock::now() < until) {
        pollfd ready{from, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        char chunk[1024];
        const ssize_t n = ::read(from, chunk, sizeof chunk);
        if (n <= 0)
            break;
        pending.append(chunk, static_cast<std::size_t>(n));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            std::istringstream line(pending.substr(0, end));
            std::string who, what;
            long long value = 0;
            int error = 0;
            if (line >> who >> what >> value >> error && who == role)
                results[what] = {value, error};
        }
    }
    return results;
}

// The tune helper taken over by a hostile tune or SoundFont: the same calls
// made from inside it and from inside the clock (a library of the test's
// loaded into both, making them when signalled), while the tune sounds. The
// clock may make every one; the helper none (but reading a file of the
// user's where the kernel has no Landlock), and the tune plays on.
TEST_F(AlarmThroughSoundServer, ATuneHelperCannotBeTurnedAgainstItsUser)
{
    ASSERT_TRUE(server.ready()) << "the private " << server.name() << " did not start";
    ASSERT_TRUE(display.ok()) << "no X display: run this under xvfb-run";
    const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_NE(session, nullptr) << "run this on a session bus of its own";
    const zentick::test::FakeLogind logind;  // and a system bus of the test's own
    ASSERT_TRUE(logind.ready()) << "python3-dbusmock's logind did not start";
    const bool landlock = syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U) > 0;
    std::printf("%s\n", landlock ? "the kernel has Landlock" : "the kernel has no Landlock, as for this run");

    // A user's home, with a key and notes in it, and a process of theirs.
    const zentick::test::TempDir home;
    fs::create_directories(home.path() / ".ssh");
    zentick::test::writeBytes(home.path() / ".ssh/id_ed25519", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    for (const char* role : {"helper", "clock"}) {
        for (int i = 1; i <= 4; ++i)
            zentick::test::writeBytes(home.path() / (std::string(role) + "-" + std::to_string(i)), "notes\n");
    }
    const zentick::test::Child bystander({"sleep", "60"}, {});
    int results[2];
    ASSERT_EQ(::pipe(results), 0);
    const zentick::test::TempDir probeFolder;
    fs::copy_file(ZENTICK_PROBE, probeFolder.path() / "probe.so");
    const std::string display_ = std::getenv("DISPLAY");
    zentick::test::writeBytes(probeFolder.path() / "probe.conf",
                              "fd=" + std::to_string(results[1]) + "\nhome=" + home.path().string()
                                  + "\nx=/tmp/.X11-unix/X" + display_.substr(display_.find(':') + 1)
                                  + "\nsession=" + socketOf(session) + "\nsystem=" + socketOf(logind.address())
                                  + "\nbystander=" + std::to_string(bystander.pid()) + "\n");

    zentick::test::AlarmProgram probed{ZENTICK_EXE, FAKETIME_LIBRARY, {"HOME=" + home.path().string(), logind.environment()}};
    probed.preload = (probeFolder.path() / "probe.so").string();
    std::map<std::string, std::map<std::string, std::pair<long long, int>>> made;
    std::string environment;
    Clock::time_point probedAt;
    const Alarm alarm = hearAlarm(server, display, probed, 2, zentick::test::longMelody(40), 1s, [&](DuringAlarm& during) {
        std::this_thread::sleep_until(during.alarm.started + zentick::test::kFirstTick + 1500ms);
        const auto helpers = zentick::test::childrenOf(during.program);
        if (helpers.size() != 1)
            return;
        environment = zentick::test::readBytes("/proc/" + std::to_string(helpers.front()) + "/environ");
        for (const auto& [role, pid] : {std::pair{std::string("helper"), helpers.front()}, {std::string("clock"), during.program}}) {
            ::kill(pid, SIGUSR2);
            made[role] = probeResults(results[0], role);
        }
        probedAt = Clock::now();
        std::this_thread::sleep_for(2s);
    });
    ::close(results[0]);
    ::close(results[1]);
    ASSERT_TRUE(alarm.programRan);
    ASSERT_TRUE(made["helper"].contains("done")) << "no one helper played the tune, or it made no try";
    ASSERT_TRUE(made["clock"].contains("done"));

    // Where ptrace is kept to a process's descendants, the clock itself may
    // not trace; run without Landlock, the test and all it starts have given
    // up new privileges already.
    const std::string yama = zentick::test::readBytes("/proc/sys/kernel/yama/ptrace_scope");
    const bool clockMayTrace = yama.empty() || yama[0] == '0';
    const bool clockMayGainPrivileges = prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 0;
    for (const auto& [what, tried] : made["helper"]) {
        if (what == "done" || (what == "trace-another" && !clockMayTrace)
            || (what == "gain-privileges" && !clockMayGainPrivileges))
            continue;
        SCOPED_TRACE(what);
        const auto [clockValue, clockError] = made["clock"][what];
        const auto [value, error] = tried;
        EXPECT_GE(clockValue, 0) << "the clock itself could not (errno " << clockError << "): the try proves nothing";
        if (what == "read-key" && !landlock) {
            EXPECT_GE(value, 0) << "refused though the kernel has no Landlock";
        } else {
            EXPECT_EQ(value, -1) << "the helper could";
            EXPECT_TRUE(error == EPERM || error == EACCES) << "refused with errno " << error;
        }
    }
    for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=", "DBUS_SYSTEM_BUS_ADDRESS=", "XAUTHORITY="})
        EXPECT_EQ(("\n" + environment).find(std::string(1, '\0') + name), std::string::npos) << "the helper has " << name;
    EXPECT_TRUE(environment.starts_with("PULSE_SERVER=") || environment.find(std::string(1, '\0') + "PULSE_SERVER=") != std::string::npos)
        << "the sound server is not named";
    EXPECT_FALSE(fs::exists(home.path() / "made-by-helper"));
    EXPECT_TRUE(fs::exists(home.path() / "helper-2")) << "the helper renamed a file";
    ASSERT_NE(alarm.firstSoundAfter(probedAt), nullptr) << "the tune was not heard after the helper was probed";
    // The layer a kernel lacks is told, once, on the helper's standard error.
    const std::string said = zentick::test::output(std::string(ZENTICK_EXE) + " --tune-player 2>&1 >/dev/null </dev/null");
    const auto told = said.find("no Landlock");
    EXPECT_EQ(told != std::string::npos, !landlock) << said;
    EXPECT_EQ(said.find("no Landlock", told + 1), std::string::npos) << "told more than once: " << said;
}

TEST_F(AlarmThroughSoundServer, ATunesSoundsAreHeldOnlyWhileItIsArmed)
{
#ifdef ZENTICK_SANITIZED
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine: memory is measured in the build for users";
#endif
    ASSERT_TRUE(display.ok()) << "no X display: run this under xvfb-run";
    const auto memory = zentick::test::memoryWithTuneArmed(display, program);
    ASSERT_GT(memory.neverArmed.program, 0) << "the program did not start";
    for (const auto& [when, resident] : {std::pair{"never armed", memory.neverArmed}, {"armed", memory.armed},
                                         {"switched off", memory.switchedOff}}) {
        std::printf("resident %-12s: program %ld KiB, %d helper(s) %ld KiB\n", when, resident.program,
                    resident.helperCount, resident.helpers);
    }
    EXPECT_EQ(memory.neverArmed.helperCount, 0) << "a tune's helper ran before any tune was wanted";
    EXPECT_EQ(memory.armed.helperCount, 1) << "no helper holds the tune's sounds while it is armed";
    EXPECT_GT(memory.armed.total() - memory.neverArmed.total(), 4 * 1024) << "no sounds were loaded when armed";
    EXPECT_EQ(memory.switchedOff.helperCount, 0) << "the helper outlived the armed tune";
    EXPECT_LT(memory.switchedOff.total() - memory.neverArmed.total(), 5 * 1024) << "the sounds stayed in memory";
}

}  // namespace
