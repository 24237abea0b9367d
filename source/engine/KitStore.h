#pragma once

#include <JuceHeader.h>

#include <memory>

// The kit settings file on disk, and the only code that touches it: where it
// lies, the lock that every instance takes before it reads or changes it,
// reading it, checking it, setting aside what is unsafe to read, writing it
// and cleaning up after writes that were killed midway.
//
// The lock is an advisory lock on a file ".<name>.lock" beside the file the
// kit file's path leads to (links followed), so every path to one kit file
// takes one lock. It belongs to the store that took it: two stores in one
// process exclude each other, and one letting go never frees the other's.
// No wait for it is longer than a limit the caller gives; a store that finds
// it busy after a wait that ran out tries only once more within the next
// second, so one user action never waits twice.
//
// Everything here runs on the message thread.
class KitStore
{
public:
    // The kit file of this build, VELZOR_KIT_SETTINGS_NAME ".settings" in
    // defaultFolder().
    KitStore();
    explicit KitStore (const juce::File& kitFile);
    ~KitStore();

    // The user's application data folder joined with the kit name, or the
    // folder given to setFolderOverride.
    static juce::File defaultFolder();

    // Points the kit file of every store made afterwards in this process into
    // `folder` (a test's own folder); juce::File() goes back to the usual one.
    static void setFolderOverride (const juce::File& folder);

    const juce::File& getFile() const noexcept { return file; }

    //==============================================================================
    enum class Problem
    {
        none,
        inUse,            // another instance holds the lock
        cannotLock,       // the lock file can be neither made nor opened
        cannotRead,       // an open or read error, or a file over the size cap: it stays as it is
        unsafeAndStuck    // unsafe to read, and it cannot be moved aside
    };

    // A few words for the user, short enough for the kit panel.
    static juce::String describe (Problem problem);

    // How long the message thread waits for another instance.
    static constexpr int messageThreadWaitMs = 250;

    // Holds the store's lock while it lives; nested holds of one store are
    // one hold.
    class Lock
    {
    public:
        explicit Lock (KitStore& store, int waitMs = messageThreadWaitMs);
        ~Lock();

        bool isHeld() const noexcept { return problem == Problem::none; }

        // inUse or cannotLock when the lock is not held.
        Problem getProblem() const noexcept { return problem; }

    private:
        KitStore& store;
        Problem problem;

        JUCE_DECLARE_NON_COPYABLE (Lock)
    };

    //==============================================================================
    struct Reading
    {
        Problem problem = Problem::none;
        juce::StringPairArray keys { false };
    };

    // Reads the kit file under the held lock. A missing file (or a folder at
    // its place) holds no keys. What was read and is unsafe, and anything
    // that is not a plain file, is moved aside whole and reads as no keys; a
    // file that cannot be opened or read stays where it is. A readable file
    // with a byte-order mark is rewritten as plain UTF-8 with the same text.
    Reading read (const Lock& lock);

    // Makes an empty kit file, and its folder, where nothing is.
    void createIfMissing (const Lock& lock);

    // Replaces the kit file with these keys, whole or not at all, making its
    // folder again when it has gone.
    juce::Result write (const Lock& lock, const juce::StringPairArray& keys);

private:
    struct HeldLock;

    Problem acquire (int waitMs);
    void release();
    juce::File lockFile() const;
    void removeTemporariesOfKilledWrites();

    const juce::File file;
    std::unique_ptr<HeldLock> held;
    int holds = 0;
    bool cleanedUp = false;
    juce::uint32 waitRanOutAt = 0;
    bool waitRanOut = false;

    JUCE_DECLARE_NON_COPYABLE (KitStore)
};
