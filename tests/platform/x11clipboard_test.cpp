// The clipboard with other X clients: xclip in both directions, our own copy, refusals, slow and large owners.
#include "platform/x11clipboard.h"

#include "support/logcapture.h"
#include "support/windowfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

namespace {

using qvtest::ChildProcess;

class X11ClipboardTest : public qvtest::X11WindowTest {
protected:
    // Runs xclip to its end while the window serves it.
    ChildProcess& serve(ChildProcess& xclip)
    {
        EXPECT_TRUE(frameUntil([&] { return xclip.finished(); }, 10000));
        return xclip;
    }
    // Waits until a client of the driver's connection sees an owner other than the window.
    void waitForOtherOwner()
    {
        const Atom clipboard = XInternAtom(driver.display(), "CLIPBOARD", False);
        EXPECT_TRUE(frameUntil([&] {
            const Window owner = XGetSelectionOwner(driver.display(), clipboard);
            return owner != None && owner != window.windowId();
        }));
    }
};

TEST_F(X11ClipboardTest, OtherClientsReadOurLatin1TextInEachForm)
{
    window.setClipboardText("Gr\xfc\xdf"
                            "e, caf\xe9!");
    const struct {
        const char* target;
        std::string bytes;
    } cases[] = {{"UTF8_STRING", "Gr\xc3\xbc\xc3\x9f"
                                 "e, caf\xc3\xa9!"},
                 {"STRING", "Gr\xfc\xdf"
                            "e, caf\xe9!"}};
    for(const auto& c : cases) {
        ChildProcess xclip({"xclip", "-o", "-selection", "clipboard", "-target", c.target});
        EXPECT_EQ(serve(xclip).output(), c.bytes) << c.target;
        EXPECT_EQ(WEXITSTATUS(xclip.status()), 0);
    }
    ChildProcess targets({"xclip", "-o", "-selection", "clipboard", "-target", "TARGETS"});
    EXPECT_EQ(serve(targets).output(), "TARGETS\nUTF8_STRING\nSTRING\n");

    // Other forms are refused.
    ChildProcess image({"xclip", "-o", "-selection", "clipboard", "-target", "image/png"});
    EXPECT_EQ(serve(image).output(), "");
    EXPECT_NE(WEXITSTATUS(image.status()), 0);

    // Our own copy is answered from memory.
    EXPECT_EQ(window.getClipboardText(), "Gr\xfc\xdf"
                                         "e, caf\xe9!");
}

TEST_F(X11ClipboardTest, WeReadOtherClientsTextAsLatin1)
{
    // xclip offers UTF-8: accented characters arrive as Latin-1, the rest of Unicode is dropped.
    ChildProcess utf8({"xclip", "-i", "-selection", "clipboard", "-loops", "1", "-quiet"},
                      "na\xc3\xafve \xe2\x82\xac 5 \xc3\xa0 la carte");
    waitForOtherOwner();
    EXPECT_EQ(window.getClipboardText(), "na\xefve  5 \xe0 la carte");
    ASSERT_TRUE(frameUntil([&] { return utf8.finished(); }));

    // An owner that holds STRING only answers in it whatever it is asked for: Latin-1 as it is.
    ChildProcess latin1({"xclip", "-i", "-selection", "clipboard", "-target", "STRING", "-loops", "1", "-quiet"},
                        "d\xe9j\xe0 vu");
    waitForOtherOwner();
    EXPECT_EQ(window.getClipboardText(), "d\xe9j\xe0 vu");
    ASSERT_TRUE(frameUntil([&] { return latin1.finished(); }));
}

TEST_F(X11ClipboardTest, OwnershipPassesBetweenClients)
{
    EXPECT_EQ(window.getClipboardText(), "") << "no owner";
    window.setClipboardText("ours");
    ChildProcess theirs({"xclip", "-i", "-selection", "clipboard", "-loops", "1", "-quiet"}, "theirs");
    waitForOtherOwner();
    // The window heard that it lost the selection and no longer answers with its old text.
    EXPECT_EQ(window.getClipboardText(), "theirs");
    ASSERT_TRUE(frameUntil([&] { return theirs.finished(); }));
    window.setClipboardText("ours again");
    ChildProcess reader({"xclip", "-o", "-selection", "clipboard"});
    EXPECT_EQ(serve(reader).output(), "ours again");
}

// An owner on its own connection and thread, so that it answers while the window waits.
class ScriptedOwner {
public:
    enum Mode {
        Answers,
        NeverAnswers,
        RefusesUtf8,
        // Incremental, one piece every half second: the chunks, then filler up to tricklePieces in all.
        Trickles
    };
    static constexpr int tricklePieces = 60;

    // chunks: the text in pieces; one piece goes out directly, more go out incrementally.
    ScriptedOwner(std::vector<std::string> chunks, Mode mode = Answers)
        : m_display(XOpenDisplay(nullptr)), m_chunks(std::move(chunks)), m_mode(mode)
    {
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        m_clipboard = XInternAtom(m_display, "CLIPBOARD", False);
        XSetSelectionOwner(m_display, m_clipboard, m_window, CurrentTime);
        XSync(m_display, False);
        m_thread = std::thread([this] { run(); });
    }
    ~ScriptedOwner()
    {
        m_stop = true;
        m_thread.join();
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    // The owner marks itself done after its answer is on the wire, so the reader may see the
    // text first: wait a moment for the mark.
    bool done() const
    {
        for(int i = 0; i < 2000 && !m_done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return m_done;
    }
    // The transfer is over, checked without waiting.
    bool ended() const { return m_done; }
    // Pieces of incremental transfers written so far, the empty last one included.
    int pieces() const { return m_pieces; }

private:
    bool next(XEvent& event)
    {
        while(!m_stop) {
            if(XPending(m_display)) {
                XNextEvent(m_display, &event);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void run()
    {
        XEvent event;
        while(next(event)) {
            if(event.type != SelectionRequest || m_mode == NeverAnswers)
                continue;
            XSelectionRequestEvent request = event.xselectionrequest;
            const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
            const bool incremental = m_chunks.size() > 1 || m_mode == Trickles;
            const bool refused = m_mode == RefusesUtf8 && request.target == utf8;
            if(refused) {
                request.property = None;
            } else if(incremental) {
                XSelectInput(m_display, request.requestor, PropertyChangeMask);
                const long total = 1 << 20;
                XChangeProperty(m_display, request.requestor, request.property, XInternAtom(m_display, "INCR", False),
                                32, PropModeReplace, reinterpret_cast<const unsigned char*>(&total), 1);
            } else {
                XChangeProperty(m_display, request.requestor, request.property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(m_chunks[0].data()),
                                static_cast<int>(m_chunks[0].size()));
            }
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.property = request.property;
            reply.xselection.time = request.time;
            XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
            XFlush(m_display);
            if(incremental && !refused) {
                // Each deletion of the property asks for the next piece; an empty piece ends the transfer.
                std::vector<std::string> pieces = m_chunks;
                if(m_mode == Trickles)
                    pieces.resize(std::max<size_t>(pieces.size(), tricklePieces), "more, ");
                pieces.push_back("");
                for(const std::string& piece : pieces) {
                    while(next(event) && !(event.type == PropertyNotify && event.xproperty.state == PropertyDelete &&
                                           event.xproperty.atom == request.property)) {
                    }
                    for(int i = 0; m_mode == Trickles && i < 50 && !m_stop; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    if(m_stop)
                        return;
                    XChangeProperty(m_display, request.requestor, request.property, utf8, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(piece.data()),
                                    static_cast<int>(piece.size()));
                    XFlush(m_display);
                    ++m_pieces;
                }
            }
            m_done = !refused;
        }
    }

    Display* m_display;
    Window m_window;
    Atom m_clipboard;
    std::vector<std::string> m_chunks;
    Mode m_mode;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::atomic<int> m_pieces{0};
    std::thread m_thread;
};

TEST_F(X11ClipboardTest, IncrementalTransfersAreJoinedAndCapped)
{
    {
        ScriptedOwner owner({"first piece, ", std::string(100000, 'x'), ", last"});
        EXPECT_EQ(window.getClipboardText(), "first piece, " + std::string(100000, 'x') + ", last");
    }
    {
        // More than a megabyte is no paste.
        ScriptedOwner owner({std::string(600000, 'a'), std::string(600000, 'b')});
        EXPECT_EQ(window.getClipboardText(), "");
    }
    {
        ScriptedOwner owner({"plain"});
        EXPECT_EQ(window.getClipboardText(), "plain");
    }
}

TEST_F(X11ClipboardTest, AnIncrementalTransferThatGoesOnIsCutOff)
{
    const struct {
        const char* name;
        std::vector<std::string> chunks;
        // Pieces the owner may have written when the reader gives up.
        int maxPieces;
    } cases[] = {
        // Under the size limit for as long as it runs: the fetch's time limit ends it.
        {"endless", {"slow, "}, ScriptedOwner::tricklePieces - 1},
        // Past the size limit after the second piece: nothing after it is waited for.
        {"too large", {std::string(600000, 'a'), std::string(600000, 'b')}, 3},
    };
    for(const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedOwner owner(c.chunks, ScriptedOwner::Trickles);
        EXPECT_EQ(window.getClipboardText(), "");
        EXPECT_FALSE(owner.ended()) << "returned while the owner still sends";
        EXPECT_LE(owner.pieces(), c.maxPieces);
    }
}

TEST_F(X11ClipboardTest, AnOwnerWithoutUtf8IsAskedForStringNext)
{
    ScriptedOwner owner({"d\xe9j\xe0 vu"}, ScriptedOwner::RefusesUtf8);
    EXPECT_EQ(window.getClipboardText(), "d\xe9j\xe0 vu");
    EXPECT_TRUE(owner.done());
}

TEST_F(X11ClipboardTest, AnOwnerThatNeverAnswersGivesNothingInTime)
{
    ScriptedOwner owner({"never sent"}, ScriptedOwner::NeverAnswers);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(window.getClipboardText(), "");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST_F(X11ClipboardTest, ARequestorThatVanishedCostsOnlyItsRequest)
{
    window.setClipboardText("to nobody");
    // A requestor that asks and is gone before the answer: the X error is logged, the window goes on.
    Window requestor = XCreateSimpleWindow(driver.display(), driver.root(), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(driver.display(), "CLIPBOARD", False);
    XConvertSelection(driver.display(), clipboard, XInternAtom(driver.display(), "UTF8_STRING", False),
                      XInternAtom(driver.display(), "GONE", False), requestor, CurrentTime);
    XDestroyWindow(driver.display(), requestor);
    XSync(driver.display(), False);
    bool logged = false;
    EXPECT_TRUE(frameUntil([&] {
        for(const qvtest::LoggedLine& line : qvtest::logHistory())
            logged |= line.message.find("X error: BadWindow") != std::string::npos;
        return logged;
    }));
    ChildProcess reader({"xclip", "-o", "-selection", "clipboard"});
    EXPECT_EQ(serve(reader).output(), "to nobody");
}

} // namespace
