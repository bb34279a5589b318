// Shared by the verdict tests: a throw-away installation folder with real stores, the
// stand-in engines, fakes for the beeps and deletions, the program's own front end,
// and a driver that answers its real alert windows while the code under test runs on
// a scanner-like thread.
#pragma once

#include "scanning/EngineRegistry.h"
#include "quarantine/DetectionHistory.h"
#include "quarantine/QuarantineStore.h"
#include "scanui/MessageThreadBridge.h"
#include "platform/FileOps.h"
#include "platform/Sound.h"
#include "platform/UniqueHandle.h"
#include "settings/ConfigStore.h"
#include "settings/DefinitionDatabase.h"

#include "ScannerThread.h"
#include "WindowedBoxes.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace juce
{
    // Readable failure output for the lists the tests compare.
    inline void PrintTo (const StringArray& items, std::ostream* os)
    {
        *os << "{ \"" << items.joinIntoString ("\", \"") << "\" }";
    }
}

namespace VerdictTestSupport
{
    using TestSupport::pump;
    using TestSupport::pumpUntil;
    using TestSupport::runOnScannerThread;
    using TestSupport::WindowedBoxes;

    //==============================================================================
    // Ends the test run when a deadlock keeps the guarded scope from finishing: the
    // message thread is then stuck where no test code can report it.
    class DeadlockWatchdog
    {
    public:
        DeadlockWatchdog (const char* what, int seconds)
            : thread ([this, what, seconds]
              {
                  if (! finished.wait (seconds * 1000))
                  {
                      std::fprintf (stderr, "DEADLOCK: %s did not finish within %d s\n", what, seconds);
                      std::fflush (stderr);
                      std::_Exit (3);
                  }
              })
        {
        }

        ~DeadlockWatchdog()
        {
            finished.signal();
            thread.join();
        }

    private:
        juce::WaitableEvent finished;
        std::thread thread;
    };

    //==============================================================================
    // Symbolic links as a stick carries them. Under Wine they are Unix links made by ln
    // (Wine's CreateSymbolicLinkW reports success and makes nothing) and removed by rm
    // (Wine's DeleteFileW would delete the target); on Windows the W functions.
    namespace Links
    {
        using UnixName = char* (CDECL*) (const wchar_t*);

        inline UnixName wineUnixName()
        {
            return reinterpret_cast<UnixName> (reinterpret_cast<void*> (
                GetProcAddress (GetModuleHandleW (L"kernel32.dll"), "wine_get_unix_file_name")));
        }

        inline juce::String quotedUnixName (const juce::File& f)
        {
            char* name = wineUnixName() (f.getFullPathName().toWideCharPointer());
            const juce::String result = juce::String::fromUTF8 (name != nullptr ? name : "");
            HeapFree (GetProcessHeap(), 0, name);
            return "\"" + result + "\"";
        }

        // Runs a Unix tool, then waits for its effect: Wine does not wait for a Unix
        // child, its process handle is signalled at once.
        inline bool runUnixTool (const juce::String& tool, const juce::String& arguments,
                                 const std::function<bool()>& done)
        {
            std::wstring commandLine ((tool + " " + arguments).toWideCharPointer());
            const juce::String program = "Z:\\bin\\" + tool;
            STARTUPINFOW startup {};
            startup.cb = sizeof (startup);
            PROCESS_INFORMATION process {};
            if (! CreateProcessW (program.toWideCharPointer(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                                  nullptr, nullptr, &startup, &process))
                return false;
            const UniqueHandle processHandle (process.hProcess), threadHandle (process.hThread);
            for (int tries = 0; tries < 1000 && ! done(); ++tries)
                Sleep (10);
            return done();
        }

        // True when the link leads to the (existing) target.
        inline bool make (const juce::File& link, const juce::File& target)
        {
            if (wineUnixName() == nullptr)
                return CreateSymbolicLinkW (link.getFullPathName().toWideCharPointer(), target.getFullPathName().toWideCharPointer(),
                                            target.isDirectory() ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) != 0;
            return runUnixTool ("ln", "-s -- " + quotedUnixName (target) + " " + quotedUnixName (link),
                                [&] { return link.exists(); });
        }

        // Removes the link itself, never what it leads to.
        inline void remove (const juce::File& link)
        {
            if (wineUnixName() == nullptr)
            {
                if (link.isDirectory())
                    RemoveDirectoryW (link.getFullPathName().toWideCharPointer());
                else
                    DeleteFileW (link.getFullPathName().toWideCharPointer());
                return;
            }
            // Judged by the folder's entry, which a link whose target went still has.
            runUnixTool ("rm", "-f -- " + quotedUnixName (link), [&]
            {
                WIN32_FIND_DATAW found;
                const UniqueFindHandle entry (FindFirstFileW (link.getFullPathName().toWideCharPointer(), &found));
                return ! entry;
            });
        }
    }

    //==============================================================================
    // A folder of its own under the temp folder, removed with everything in it.
    class TempFolder
    {
    public:
        explicit TempFolder (const juce::String& prefix)
            : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile (prefix, "", false))
        {
            folder.createDirectory();
        }

        ~TempFolder()
        {
            // Links first, while what they lead to is still there.
            for (const auto& link : links)
                Links::remove (link);
            // Hidden, system or read-only leftovers would block the removal.
            for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
                SetFileAttributesW (entry.getFile().getFullPathName().toWideCharPointer(), FILE_ATTRIBUTE_NORMAL);
            folder.deleteRecursively();
        }

        const juce::File& get() const noexcept { return folder; }
        // The folder as a drive root would be given: ending with a backslash.
        juce::String asRoot() const { return folder.getFullPathName() + "\\"; }

        juce::File write (const juce::String& name, const juce::MemoryBlock& contents) const
        {
            auto file = folder.getChildFile (name);
            file.getParentDirectory().createDirectory();
            if (contents.isEmpty())   // replaceWithData would delete the file instead
            {
                file.deleteFile();
                file.create();
            }
            else
                file.replaceWithData (contents.getData(), contents.getSize());
            return file;
        }

        juce::File write (const juce::String& name, const juce::String& text) const
        {
            return write (name, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
        }

        // A symbolic link named `name` in this folder to the existing target; removed
        // with the folder, before what it leads to. True when it leads there.
        bool link (const juce::String& name, const juce::File& target)
        {
            const auto file = folder.getChildFile (name);
            links.add (file);
            return Links::make (file, target);
        }

    private:
        juce::File folder;
        juce::Array<juce::File> links;
    };

    // size bytes that begin with the marker; the rest are a fixed pattern that
    // differs per seed, so files of equal size get different digests.
    inline juce::MemoryBlock contentOfSize (size_t size, const juce::String& marker = {}, int seed = 0)
    {
        juce::MemoryBlock block (size, false);
        auto* bytes = static_cast<char*> (block.getData());
        for (size_t i = 0; i < size; ++i)
            bytes[i] = (char) ((i * 7 + (size_t) seed * 13) & 0x7f);
        std::memcpy (bytes, marker.toRawUTF8(), juce::jmin (size, marker.getNumBytesAsUTF8()));
        return block;
    }

    //==============================================================================
    // Where the build puts the stand-in engine DLLs: test-engines/ beside bin/.
    inline juce::File testEngine (const juce::String& name)
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                   .getParentDirectory().getSiblingFile ("test-engines").getChildFile (name + ".dll");
    }

    // The engines' shared log (KX_ENGINE_LOG): "<dll>|<event>|<detail...>" lines.
    class EngineLog
    {
    public:
        explicit EngineLog (const juce::File& logFile) : file (logFile)
        {
            file.deleteFile();
            SetEnvironmentVariableW (L"KX_ENGINE_LOG", file.getFullPathName().toWideCharPointer());
        }

        ~EngineLog()
        {
            // A newer log may have taken over already.
            wchar_t current[MAX_PATH * 4] = {};
            GetEnvironmentVariableW (L"KX_ENGINE_LOG", current, (DWORD) juce::numElementsInArray (current));
            if (file.getFullPathName() == juce::String (current))
                SetEnvironmentVariableW (L"KX_ENGINE_LOG", nullptr);
        }

        juce::StringArray lines() const
        {
            juce::MemoryBlock data;
            file.loadFileAsData (data);
            juce::StringArray result;
            result.addLines (juce::String::fromUTF8 ((const char*) data.getData(), (int) data.getSize()));
            result.removeEmptyStrings();
            return result;
        }

        // "<dll>|<detail>" of every line with this event, in order.
        juce::StringArray events (const juce::String& event) const
        {
            juce::StringArray result;
            for (const auto& line : lines())
            {
                const auto dll = line.upToFirstOccurrenceOf ("|", false, false);
                const auto rest = line.fromFirstOccurrenceOf ("|", false, false);
                if (rest.upToFirstOccurrenceOf ("|", false, false) == event)
                    result.add (dll + rest.fromFirstOccurrenceOf (event, false, false));
            }
            return result;
        }

    private:
        juce::File file;
    };

    //==============================================================================
    struct CountingSound : public Sound
    {
        void beep (unsigned int frequency, unsigned int milliseconds) override
        {
            const juce::ScopedLock sl (lock);
            tones.add ({ (int) frequency, (int) milliseconds });
        }

        int count() const
        {
            const juce::ScopedLock sl (lock);
            return tones.size();
        }

        juce::Array<juce::Point<int>> getTones() const
        {
            const juce::ScopedLock sl (lock);
            return tones;
        }

        juce::CriticalSection lock;
        juce::Array<juce::Point<int>> tones;   // (frequency, milliseconds)
    };

    // The real attribute change and deletion, except that deleting one of the
    // listed paths fails, by path or through a handle alike.
    struct FailingDeletion : public FileOps
    {
        explicit FailingDeletion (const juce::String& pathThatFails) { failing.add (pathThatFails); }
        FailingDeletion() = default;

        bool setNormalAttributes (const juce::String& path) override { return real.setNormalAttributes (path); }

        bool deleteFile (const juce::String& path) override
        {
            if (failing.contains (path, true))
                return false;
            return real.deleteFile (path);
        }

        PathFacts describe (const juce::String& path) override { return real.describe (path); }

        std::unique_ptr<FileForDeletion> openForDeletion (const juce::String& path) override
        {
            struct Refusing : FileForDeletion
            {
                explicit Refusing (std::unique_ptr<FileForDeletion> f) : file (std::move (f)) {}
                juce::String getFinalPath() override { return file->getFinalPath(); }
                bool getBasics (FileBasics& basics) override { return file->getBasics (basics); }
                juce::int64 read (void* buffer, size_t size) override { return file->read (buffer, size); }
                bool setNormalAttributes() override { return file->setNormalAttributes(); }
                bool deleteOnClose() override { return false; }
                std::unique_ptr<FileForDeletion> file;
            };

            auto file = real.openForDeletion (path);
            if (file != nullptr && failing.contains (path, true))
                return std::make_unique<Refusing> (std::move (file));
            return file;
        }

        WindowsFileOps real;
        juce::StringArray failing;
    };

    //==============================================================================
    // The program's own look: light V4 colours, whitesmoke alert background.
    class LightLook
    {
    public:
        LightLook() : look (juce::LookAndFeel_V4::getLightColourScheme())
        {
            look.setColour (juce::AlertWindow::backgroundColourId, juce::Colours::whitesmoke);
            juce::LookAndFeel::setDefaultLookAndFeel (&look);
        }
        ~LightLook() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    private:
        juce::LookAndFeel_V4 look;
    };

    //==============================================================================
    // One alert window as the user saw it.
    struct SeenBox
    {
        juce::String title;
        juce::String message;
        juce::AlertWindow::AlertIconType icon = juce::AlertWindow::NoIcon;
        juce::StringArray buttons;         // left to right
        juce::Array<int> buttonValues;     // what each returns
        bool anyShortcutKeys = false;
        bool hasDetailLabel = false;
        juce::String detailText;
        juce::Rectangle<int> detailBounds;
        juce::Colour detailTextColour, messageTextColour, background;
    };

    inline SeenBox describe (juce::AlertWindow& window)
    {
        SeenBox box;
        box.title = window.getName();
        // The message is published for accessibility as "<title>. <message>".
        box.message = window.getDescription().fromFirstOccurrenceOf (window.getName() + ". ", false, false);
        box.icon = window.getAlertType();
        box.messageTextColour = window.findColour (juce::AlertWindow::textColourId);
        box.background = window.findColour (juce::AlertWindow::backgroundColourId);

        std::vector<juce::TextButton*> buttons;
        for (auto* child : window.getChildren())
        {
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                buttons.push_back (button);
            else if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getName() == "detailLabel")
            {
                box.hasDetailLabel = true;
                box.detailText = label->getText();
                box.detailBounds = label->getBounds();
                box.detailTextColour = label->findColour (juce::Label::textColourId);
            }
        }

        std::sort (buttons.begin(), buttons.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
        const juce::KeyPress keys[] = { juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey),
                                        juce::KeyPress ('d'), juce::KeyPress ('i'), juce::KeyPress ('y'), juce::KeyPress ('n') };
        for (auto* button : buttons)
        {
            box.buttons.add (button->getButtonText());
            box.buttonValues.add (button->getCommandID());
            for (const auto& key : keys)
                box.anyShortcutKeys = box.anyShortcutKeys || button->isRegisteredForShortcut (key);
        }
        return box;
    }

    // Answers every modal alert window that comes up, from a timer, so it also runs
    // inside modal loops. decide() returns the button text to click, closeBox to
    // close the window without a button, or an empty text to leave it open for now.
    class BoxAnswerer : private juce::Timer
    {
    public:
        static constexpr const char* closeBox = "<close>";
        using Decision = std::function<juce::String (const SeenBox&, int index)>;

        explicit BoxAnswerer (juce::StringArray answersInOrder)
            : decide ([answersInOrder] (const SeenBox& box, int index)
              {
                  if (index < answersInOrder.size())
                      return answersInOrder[index];
                  ADD_FAILURE() << "an unexpected box: " << box.title << " / " << box.message;
                  return juce::String (closeBox);
              })
        {
            startTimer (15);
        }

        explicit BoxAnswerer (Decision decision) : decide (std::move (decision)) { startTimer (15); }

        ~BoxAnswerer() override
        {
            stopTimer();
            // A box still open fails the test that left it; close it so the next test starts clean.
            auto* modal = juce::ModalComponentManager::getInstance();
            for (int tries = 0; modal->getNumModalComponents() > 0 && tries < 50; ++tries)
            {
                if (auto* c = modal->getModalComponent (0))
                    c->exitModalState (0);
                pump (10);
            }
        }

        std::vector<SeenBox> seen;

    private:
        void timerCallback() override
        {
            auto* modal = juce::ModalComponentManager::getInstance();
            if (modal->getNumModalComponents() == 0)
                return;

            auto* window = dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (0));
            if (window == nullptr || window == answered.getComponent())
                return;

            if (window != current.getComponent())
            {
                current = window;
                seen.push_back (describe (*window));
            }

            const auto answer = decide (seen.back(), (int) seen.size() - 1);
            if (answer.isEmpty())
                return;

            answered = window;
            if (answer == closeBox)
            {
                window->exitModalState (0);
                return;
            }

            for (auto* child : window->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == answer)
                {
                    button->triggerClick();
                    return;
                }

            ADD_FAILURE() << "no button \"" << answer << "\" in " << window->getName();
            window->exitModalState (0);
        }

        Decision decide;
        juce::Component::SafePointer<juce::AlertWindow> current, answered;
    };

    //==============================================================================
    // An installation folder with its config.xml settings, definitions.xml and an
    // engines folder holding copies of the named stand-in engines.
    class Installation
    {
    public:
        explicit Installation (const juce::StringArray& engineCopies = {}, const juce::StringArray& copyNames = {})
            : folder ("kx-verdict"),
              log (folder.get().getChildFile ("engines.log"))
        {
            for (int i = 0; i < engineCopies.size(); ++i)
            {
                const auto name = i < copyNames.size() ? copyNames[i] : engineCopies[i] + ".dll";
                auto target = folder.get().getChildFile ("engines").getChildFile (name);
                target.getParentDirectory().createDirectory();
                EXPECT_TRUE (testEngine (engineCopies[i]).copyFileTo (target)) << engineCopies[i];
            }
            settings = std::make_unique<ConfigStore> (folder.get().getFullPathName());
            definitions = std::make_unique<DefinitionDatabase> (folder.get().getChildFile ("definitions.xml"));
            quarantine = std::make_unique<QuarantineStore> (folder.get().getChildFile ("Quarantine"));
            history = std::make_unique<DetectionHistory> (folder.get().getChildFile ("history.txt"));
        }

        ~Installation()
        {
            registry.reset();   // unloads the engines before their files go
        }

        EngineRegistry& getRegistry()
        {
            if (registry == nullptr)
                registry = std::make_unique<EngineRegistry> (*settings, *definitions, *quarantine, *history,
                                                             enginesFolder());
            return *registry;
        }

        juce::File enginesFolder() const { return folder.get().getChildFile ("engines"); }

        PromptState newScan() const
        {
            PromptState state;
            state.settings = static_cast<const EngineVisibleSettings*> (settings.get());
            return state;
        }

        TempFolder folder;
        EngineLog log;
        std::unique_ptr<ConfigStore> settings;
        std::unique_ptr<DefinitionDatabase> definitions;
        std::unique_ptr<QuarantineStore> quarantine;     // <folder>\Quarantine
        std::unique_ptr<DetectionHistory> history;       // <folder>\history.txt
        std::unique_ptr<EngineRegistry> registry;
    };
}
