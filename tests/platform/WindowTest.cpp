// The window stand-in: windows and their enabled state, the foreground
// window, per-thread message queues with posting from any thread, dispatch
// to handlers (which may destroy their window or post more), the message
// part of MsgWaitForMultipleObjects, and the cursor.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Win32.h"
#include "platform/testing/WindowStandIn.h"
#include "tests/support/ProcessRunner.h"

namespace {

constexpr DWORD kLongEnough = 30000;  // ms; only reached when something is broken

using NWindowStandIn::CreateWindow;
using NWindowStandIn::DestroyWindow;
using NWindowStandIn::PostMessageW;
using NWindowStandIn::SetForegroundWindow;

// Dispatches everything waiting in the calling thread's queue; returns how
// many messages there were.
int DispatchAll() {
    int count = 0;
    MSG msg{};
    // A null window and a 0 to 0 range mean no filter. The queue is peeked afresh on each round,
    // so messages posted by a handler during the loop are dispatched and counted too.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        ++count;
    }
    return count;
}

// Each test starts and ends with an empty queue and no foreground window.
class WindowTest : public ::testing::Test {
protected:
    // Queue and foreground window outlive a single test, so leftovers of an earlier one are
    // cleared here. Draining also dispatches them, and a window still alive would have its handler
    // called.
    void SetUp() override {
        DispatchAll();
        SetForegroundWindow(nullptr);
    }
    void TearDown() override { DispatchAll(); }
};

TEST_F(WindowTest, EnableWindowReportsTheEarlierState) {
    HWND window = CreateWindow({});
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(IsWindowEnabled(window)) << "new windows are enabled";
    // The steps build on each other, so their order matters. The first FALSE reports "not disabled
    // before" and the second reports nonzero; the final 7 shows that a nonzero value other than
    // TRUE enables as well.
    const struct {
        BOOL enable;
        bool returnsNonzero;  // the window was disabled before
        bool enabledAfter;
    } steps[] = {
        {FALSE, false, false}, {FALSE, true, false}, {TRUE, true, true}, {TRUE, false, true}, {7, false, true},
    };
    for (const auto& step : steps) {
        // Compared with FALSE and not with TRUE, as a BOOL result may be a different nonzero
        // value.
        EXPECT_EQ(EnableWindow(window, step.enable) != FALSE, step.returnsNonzero);
        EXPECT_EQ(IsWindowEnabled(window) != FALSE, step.enabledAfter);
    }
    EXPECT_TRUE(DestroyWindow(window));
}

TEST_F(WindowTest, DestroyedWindowIsNoWindowAnyMore) {
    HWND window = CreateWindow({});
    ASSERT_NE(window, nullptr);
    // Disabled before its destruction, so that a remembered state would show up as a nonzero
    // result from the later EnableWindow.
    EnableWindow(window, FALSE);
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(IsWindowEnabled(window));
    EXPECT_FALSE(EnableWindow(window, TRUE)) << "nonzero would claim it was disabled";
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_FALSE(PostMessageW(window, WM_USER, 0, 0));
    EXPECT_FALSE(SetForegroundWindow(window));
    EXPECT_FALSE(IsWindow(nullptr));
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(std::uintptr_t{0x7654320})));
}

TEST_F(WindowTest, HandlesAreNeverReused) {
    // The set keeps the handles of destroyed windows; insert() reports false in second if a new
    // window gets one of them.
    std::set<HWND> seen;
    for (int i = 0; i < 2000; ++i) {
        HWND window = CreateWindow({});
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(seen.insert(window).second) << "handle reused after " << i << " windows";
        ASSERT_TRUE(DestroyWindow(window));
    }
    // Checked again after the last creation: an old handle must not come back to life through a
    // later window.
    for (HWND window : seen) {
        ASSERT_FALSE(IsWindow(window));
    }
}

TEST_F(WindowTest, ForegroundWindow) {
    HWND first = CreateWindow({});
    HWND second = CreateWindow({});
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_TRUE(SetForegroundWindow(first));
    EXPECT_EQ(GetForegroundWindow(), first);
    // An unknown handle is refused and leaves the foreground window alone, whereas nullptr further
    // down is a valid argument that clears it.
    EXPECT_FALSE(SetForegroundWindow(reinterpret_cast<HWND>(std::uintptr_t{0x7654320})));
    EXPECT_EQ(GetForegroundWindow(), first) << "a failed call changes nothing";
    EXPECT_TRUE(SetForegroundWindow(second));
    EXPECT_EQ(GetForegroundWindow(), second);
    // Destroying the background window first separates the two cases: the foreground changes when
    // its own window goes, not when some other does.
    EXPECT_TRUE(DestroyWindow(first));
    EXPECT_EQ(GetForegroundWindow(), second) << "destroying another window leaves it";
    EXPECT_TRUE(DestroyWindow(second));
    EXPECT_EQ(GetForegroundWindow(), nullptr) << "a destroyed foreground window is gone";
    HWND third = CreateWindow({});
    EXPECT_TRUE(SetForegroundWindow(third));
    EXPECT_TRUE(SetForegroundWindow(nullptr));
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    DestroyWindow(third);
}

TEST_F(WindowTest, MessagesArriveInOrderAndGoToTheirWindowsHandler) {
    std::vector<std::pair<HWND, UINT>> calls;
    const auto handler = [&](HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        calls.emplace_back(hWnd, message);
        // Packs both parameters into the result, so that one number proves they reached the
        // handler and its return value came back: 1 and 2 give 12, 3 and 4 give 34, 5 and 6 give
        // 56.
        return static_cast<LRESULT>(wParam) * 10 + lParam;
    };
    HWND a = CreateWindow(handler);
    HWND b = CreateWindow(handler);
    ASSERT_TRUE(PostMessageW(a, WM_USER + 1, 1, 2));
    ASSERT_TRUE(PostMessageW(b, WM_USER + 2, 3, 4));
    ASSERT_TRUE(PostMessageW(a, WM_PAINT, 5, 6));

    MSG msg{};
    // PM_NOREMOVE copies the message and leaves it at the head, so the next peek must return the
    // same one.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.hwnd, a);
    EXPECT_EQ(msg.message, WM_USER + 1u);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "PM_NOREMOVE left it in place";
    EXPECT_EQ(msg.hwnd, a);
    EXPECT_EQ(msg.message, WM_USER + 1u);
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(msg.lParam, 2);
    EXPECT_EQ(DispatchMessageW(&msg), 12);

    // Both windows share this thread's queue, so b's message comes between the two for a, in the
    // order of posting. WM_PAINT is posted here like the others and gets no special place.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, b);
    EXPECT_EQ(DispatchMessageW(&msg), 34);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
    EXPECT_EQ(DispatchMessageW(&msg), 56);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    const std::vector<std::pair<HWND, UINT>> expected = {{a, WM_USER + 1}, {b, WM_USER + 2}, {a, WM_PAINT}};
    EXPECT_EQ(calls, expected);
    // A null MSG pointer is answered with failure or 0.
    EXPECT_FALSE(PeekMessageW(nullptr, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(DispatchMessageW(nullptr), 0);
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST_F(WindowTest, PeekFilters) {
    HWND a = CreateWindow({});
    HWND b = CreateWindow({});
    PostMessageW(a, WM_KEYDOWN, 1, 0);
    PostMessageW(b, WM_MOUSEMOVE, 2, 0);
    PostMessageW(nullptr, WM_USER, 3, 0);  // a thread message
    MSG msg{};
    // The window filter takes b's message although an older one for a stands before it; the
    // skipped message stays queued.
    ASSERT_TRUE(PeekMessageW(&msg, b, 0, 0, PM_REMOVE)) << "by window";
    EXPECT_EQ(msg.wParam, 2u);
    // Equal lower and upper bounds select a single message number. The message has no window, so
    // the null window filter must accept thread messages too.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_REMOVE)) << "by range";
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(DispatchMessageW(&msg), 0) << "thread messages have no handler";
    EXPECT_FALSE(PeekMessageW(&msg, b, 0, 0, PM_REMOVE));
    // What is left is WM_KEYDOWN, which lies below this range, so the peek finds nothing and
    // leaves it for the unfiltered one.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_MOUSEMOVE, WM_LBUTTONDOWN, PM_REMOVE));
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 1u);
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST_F(WindowTest, HandlerMayDestroyItsWindowDuringDispatch) {
    int calls = 0;
    // Declared before the creation because the handler captures it by reference and compares with
    // it. The handler first runs at dispatch, when the handle has been assigned.
    HWND window = nullptr;
    window = CreateWindow([&](HWND hWnd, UINT, WPARAM, LPARAM) -> LRESULT {
        ++calls;
        EXPECT_EQ(hWnd, window);
        EXPECT_TRUE(DestroyWindow(hWnd));
        EXPECT_FALSE(IsWindow(hWnd));
        return 99;  // the handler's captures are still alive here
    });
    ASSERT_NE(window, nullptr);
    PostMessageW(window, WM_USER, 0, 0);
    PostMessageW(window, WM_USER, 1, 0);  // dropped with the window
    MSG first{};
    ASSERT_TRUE(PeekMessageW(&first, nullptr, 0, 0, PM_REMOVE));
    // The handler's result still comes back although its window was destroyed inside the call.
    EXPECT_EQ(DispatchMessageW(&first), 99);
    EXPECT_EQ(calls, 1);
    MSG msg{};
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "the destroyed window's message stayed";
    // The test still holds its copy of the removed message, whose handle is now dead. Dispatching
    // it again must not call the old handler.
    EXPECT_EQ(DispatchMessageW(&first), 0) << "a stale message reaches no handler";
    EXPECT_EQ(calls, 1);
}

TEST_F(WindowTest, HandlerMayPostAndDestroyOtherWindows) {
    std::vector<int> order;
    // Its -1 must not appear in the order: the chain window destroys this one before the message
    // posted to it has its turn.
    HWND victim = CreateWindow([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
        order.push_back(-1);
        return 0;
    });
    HWND chain = nullptr;
    chain = CreateWindow([&](HWND hWnd, UINT, WPARAM wParam, LPARAM) -> LRESULT {
        order.push_back(static_cast<int>(wParam));
        // Starting from 0 the chain posts 1, 2 and 3 and then stops. The first call also destroys
        // the victim, whose waiting message goes with it, so four messages are dispatched: 0, 1, 2
        // and 3.
        if (wParam < 3) {
            EXPECT_TRUE(PostMessageW(hWnd, WM_USER, wParam + 1, 0));
        }
        if (wParam == 0) {
            EXPECT_TRUE(DestroyWindow(victim));
        }
        return 0;
    });
    PostMessageW(chain, WM_USER, 0, 0);
    PostMessageW(victim, WM_USER, 0, 0);
    EXPECT_EQ(DispatchAll(), 4);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    DestroyWindow(chain);
}

TEST_F(WindowTest, EachThreadHasItsOwnQueueAndWindows) {
    HWND foreign = nullptr;
    std::thread::id handledOn;
    // These flags order the two threads. The write to made comes after the one to foreign, so the
    // plain handle may be read once made is seen as true.
    std::atomic<bool> made{false};
    std::atomic<bool> posted{false};
    std::atomic<bool> done{false};
    std::thread owner([&] {
        foreign = CreateWindow([&](HWND, UINT, WPARAM, LPARAM) -> LRESULT {
            handledOn = std::this_thread::get_id();
            return 0;
        });
        SetForegroundWindow(foreign);
        made = true;
        // The owner leaves its queue alone until the main thread has posted and finished its
        // checks on the foreign window.
        while (!posted) {
            std::this_thread::yield();
        }
        MSG msg{};
        while (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            std::this_thread::yield();
        }
        DispatchMessageW(&msg);
        // Keeps the thread alive, and with it its windows, until the main thread lets it go.
        while (!done) {
            std::this_thread::yield();
        }
    });
    while (!made) {
        std::this_thread::yield();
    }
    ASSERT_NE(foreign, nullptr);
    EXPECT_TRUE(PostMessageW(foreign, WM_USER, 0, 0));
    MSG msg{};
    // The message has been posted but not yet handled, so a queue shared between threads would
    // deliver it here.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "another thread's message came here";
    EXPECT_FALSE(DestroyWindow(foreign)) << "only the owner thread may destroy a window";
    // Unlike destruction, enabling works from a foreign thread. FALSE means the window was enabled
    // before.
    EXPECT_TRUE(EnableWindow(foreign, FALSE) == FALSE);
    posted = true;
    done = true;
    // Taken before the join, as a joined std::thread no longer reports the id of its thread.
    const std::thread::id ownerId = owner.get_id();
    owner.join();
    EXPECT_EQ(handledOn, ownerId);
    EXPECT_FALSE(IsWindow(foreign)) << "a thread's windows end with it";
    // The owner had made its window the foreground window; the end of the thread clears that as
    // well.
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_FALSE(PostMessageW(foreign, WM_USER, 0, 0));
}

TEST_F(WindowTest, WaitReportsMessagesOfTheCallingThread) {
    HWND window = CreateWindow({});
    // With a timeout of 0 the call just polls. No handles are passed, so WAIT_OBJECT_0 plus a
    // count of 0 is the value that stands for a message.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, 0xFF), WAIT_TIMEOUT) << "empty queue";
    PostMessageW(window, WM_USER, 0, 0);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, 0xFF), WAIT_OBJECT_0) << "a message waits";
    // A message already waiting ends the call at once, so the long timeout is not used up.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, kLongEnough, 0xFF), WAIT_OBJECT_0);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, 0), WAIT_TIMEOUT) << "wake mask 0: no input";
    MSG msg{};
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, 0xFF), WAIT_OBJECT_0) << "peeking keeps it";
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    // A short real wait has to run out here, which covers the blocking path with an empty queue as
    // well as the poll.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, 0xFF), WAIT_TIMEOUT) << "removed: nothing waits";

    // A message for a window destroyed meanwhile no longer counts.
    PostMessageW(window, WM_USER, 0, 0);
    DestroyWindow(window);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, 0xFF), WAIT_TIMEOUT);
}

TEST_F(WindowTest, MessageFromAnotherThreadWakesTheWait) {
    HWND window = CreateWindow({});
    // The post may come before or during the wait, and both must give WAIT_OBJECT_0: a waiting
    // message is found at once, and a later one has to wake the sleeping thread.
    std::thread poster([window] { PostMessageW(window, WM_USER, 42, 0); });
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, kLongEnough, 0xFF), WAIT_OBJECT_0);
    poster.join();
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 42u);
    DestroyWindow(window);
}

TEST_F(WindowTest, ManyPostingThreadsLoseNothing) {
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    // For each posting thread, the number of messages handled so far, which is also the index
    // expected next. With counts[2] at 7, the next message of thread 2 must carry lParam 7.
    // Messages of different threads may mix freely. The handler runs on the test's own thread, so
    // the vector needs no lock.
    std::vector<int> counts(kThreads, 0);
    HWND window = CreateWindow([&](HWND, UINT, WPARAM wParam, LPARAM lParam) -> LRESULT {
        EXPECT_EQ(static_cast<int>(lParam), counts[wParam]) << "out of order for thread " << wParam;
        ++counts[wParam];
        return 0;
    });
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([window, t] {
            for (int i = 0; i < kEach; ++i) {
                // A refused post is repeated with the same index, so nothing is lost or sent out
                // of order. The 4 * 500 = 2000 messages stay below the queue's limit of 10000.
                while (!PostMessageW(window, WM_USER, static_cast<WPARAM>(t), i)) {
                    std::this_thread::yield();  // the queue is full
                }
            }
        });
    }
    int total = 0;
    // One wake-up may stand for many messages, so the loop counts what was dispatched and not how
    // often the wait returned.
    while (total < kThreads * kEach) {
        ASSERT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, kLongEnough, 0xFF), WAIT_OBJECT_0);
        total += DispatchAll();
    }
    for (std::thread& poster : posters) {
        poster.join();
    }
    EXPECT_EQ(counts, std::vector<int>(kThreads, kEach));
    DestroyWindow(window);
}

TEST_F(WindowTest, QueueHoldsAtMostTenThousandMessages) {
    HWND window = CreateWindow({});
    // Indexes 0 to 9999 fill the queue; the next post is refused without pushing out an older
    // message, as the count of 10000 shows. Once drained, the queue accepts messages again.
    for (int i = 0; i < 10000; ++i) {
        ASSERT_TRUE(PostMessageW(window, WM_USER, 0, i)) << i;
    }
    EXPECT_FALSE(PostMessageW(window, WM_USER, 0, 10000));
    EXPECT_EQ(DispatchAll(), 10000);
    EXPECT_TRUE(PostMessageW(window, WM_USER, 0, 0));
    DestroyWindow(window);
}

TEST(TranslateMessage, KeyMessagesCountAsTranslated) {
    const struct {
        UINT message;
        BOOL expected;
    } cases[] = {
        {WM_KEYDOWN, TRUE}, {0x0101, TRUE},        {0x0104, TRUE},          {0x0105, TRUE},   {WM_CHAR, FALSE},
        {WM_PAINT, FALSE},  {WM_MOUSEMOVE, FALSE}, {WM_LBUTTONDOWN, FALSE}, {WM_NULL, FALSE}, {WM_USER, FALSE},
    };
    for (const auto& c : cases) {
        MSG msg{};
        msg.message = c.message;
        EXPECT_EQ(TranslateMessage(&msg), c.expected) << c.message;
    }
    EXPECT_FALSE(TranslateMessage(nullptr));
    MSG msg{};
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) << "no character message was made";
}

TEST(Cursor, SystemCursorsAreDistinctAndStable) {
    const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    ASSERT_NE(wait, nullptr);
    ASSERT_NE(arrow, nullptr);
    EXPECT_NE(wait, arrow);
    // Loading a system cursor again gives the same handle, so callers may compare cursors by
    // handle.
    EXPECT_EQ(LoadCursorW(nullptr, IDC_WAIT), wait);
    EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), arrow);
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(1)), nullptr) << "no such cursor";
    EXPECT_EQ(LoadCursorW(nullptr, L"NAMED"), nullptr) << "no named cursors";
    EXPECT_EQ(LoadCursorW(reinterpret_cast<HINSTANCE>(std::uintptr_t{0x400000}), IDC_WAIT), nullptr)
        << "no module has cursors of its own";
}

TEST(Cursor, SetCursorReturnsThePreviousOne) {
    const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    // Sets a known starting point. The result is ignored because the earlier cursor depends on the
    // tests that ran before.
    SetCursor(arrow);
    EXPECT_EQ(NWindowStandIn::GetCursor(), arrow);
    EXPECT_EQ(SetCursor(wait), arrow);
    EXPECT_EQ(NWindowStandIn::GetCursor(), wait);
    EXPECT_EQ(SetCursor(wait), wait);
    // Null is a valid cursor to set: the call returns the one before it, and the current cursor
    // becomes null.
    EXPECT_EQ(SetCursor(nullptr), wait);
    EXPECT_EQ(NWindowStandIn::GetCursor(), nullptr);
}

TEST(Cursor, NoCursorBeforeTheFirstSetCursor) {
    // Other tests in this process may already have set a cursor, so the initial state is checked
    // in a fresh helper process, which reports through its exit code.
    const NTestEnvironment::VRunResult result = NTestEnvironment::TryRun({LUMIVAR_PLATFORM_HELPER, "cursor-initial"});
    ASSERT_TRUE(result.mStarted);
    // The exit code has a meaning only after a normal exit, so this is asserted before WEXITSTATUS
    // is read.
    ASSERT_TRUE(WIFEXITED(result.mWaitStatus));
    EXPECT_EQ(WEXITSTATUS(result.mWaitStatus), 0);
}

}  // namespace
