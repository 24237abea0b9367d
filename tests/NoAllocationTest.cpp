#include "TestSupport.h"

#include "engine/SampleTable.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#endif

// A sanitizer brings its own allocator and its own malloc and operator new,
// which cannot be replaced a second time: such a build counts nothing.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VELZOR_SANITIZER_OWNS_HEAP 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define VELZOR_SANITIZER_OWNS_HEAP 1
 #endif
#endif
#ifndef VELZOR_SANITIZER_OWNS_HEAP
 #define VELZOR_SANITIZER_OWNS_HEAP 0
#endif

// Every heap operation of this executable passes through the functions below.
// They count only on a thread that asked for counting, so other threads and
// the test's own bookkeeping never show.
namespace
{
#if JUCE_WINDOWS
// MinGW's thread_local takes its storage from the heap at a thread's first
// use, which would call back in here: the counting thread is known by its id,
// and only it touches the counts.
std::atomic<DWORD> countingThread { 0 };
long allocations = 0;
long releases = 0;

bool countingHere() noexcept            { return countingThread.load (std::memory_order_relaxed) == GetCurrentThreadId(); }
void setCountingHere (bool on) noexcept { countingThread = on ? GetCurrentThreadId() : 0; }
#else
thread_local bool counting = false;
thread_local long allocations = 0;
thread_local long releases = 0;

bool countingHere() noexcept            { return counting; }
void setCountingHere (bool on) noexcept { counting = on; }
#endif

[[maybe_unused]] void noteAllocation() noexcept
{
    if (countingHere())
        ++allocations;
}

[[maybe_unused]] void noteRelease (const void* block) noexcept
{
    if (countingHere() && block != nullptr)
        ++releases;
}

struct HeapCount
{
    long allocations = 0, releases = 0;

    HeapCount& operator+= (const HeapCount& other)
    {
        allocations += other.allocations;
        releases += other.releases;
        return *this;
    }
};

template <typename Work>
HeapCount countHeapOperations (Work&& work)
{
    allocations = 0;
    releases = 0;
    setCountingHere (true);
    work();
    setCountingHere (false);
    return { allocations, releases };
}
} // namespace

#if ! VELZOR_SANITIZER_OWNS_HEAP
// The C library's own allocator, which the functions below count and hand on to.
#if JUCE_WINDOWS
// MinGW programs take the C allocator from msvcrt.dll. Functions of the same
// names in the program take its place for everything linked into it (the
// framework, the C++ runtime) and hand on to the DLL's own, looked up at
// their first call; what the DLL allocates for itself is not counted.
namespace
{
template <typename Function>
Function crtFunction (Function& cached, const char* name) noexcept
{
    if (cached == nullptr)
        cached = reinterpret_cast<Function> (reinterpret_cast<void*> (GetProcAddress (GetModuleHandleW (L"msvcrt.dll"), name)));
    return cached;
}

void* (*crtMalloc) (size_t) = nullptr;
void* (*crtCalloc) (size_t, size_t) = nullptr;
void* (*crtRealloc) (void*, size_t) = nullptr;
void (*crtFree) (void*) = nullptr;

void* systemMalloc (size_t size)                 { return crtFunction (crtMalloc, "malloc") (size); }
void* systemCalloc (size_t count, size_t size)   { return crtFunction (crtCalloc, "calloc") (count, size); }
void* systemRealloc (void* block, size_t size)   { return crtFunction (crtRealloc, "realloc") (block, size); }
void systemFree (void* block)                    { crtFunction (crtFree, "free") (block); }
} // namespace
#else
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);
}

namespace
{
void* systemMalloc (size_t size)                 { return __libc_malloc (size); }
void* systemCalloc (size_t count, size_t size)   { return __libc_calloc (count, size); }
void* systemRealloc (void* block, size_t size)   { return __libc_realloc (block, size); }
void systemFree (void* block)                    { __libc_free (block); }
} // namespace
#endif

extern "C"
{
// The framework's own buffers (HeapBlock: audio, MIDI and array storage) use
// the C allocator directly, so counting operator new alone would miss them.
void* malloc (size_t size) noexcept
{
    noteAllocation();
    return systemMalloc (size);
}

void* calloc (size_t count, size_t size) noexcept
{
    noteAllocation();
    return systemCalloc (count, size);
}

void* realloc (void* block, size_t size) noexcept
{
    noteAllocation();
    return systemRealloc (block, size);
}

void free (void* block) noexcept
{
    noteRelease (block);
    systemFree (block);
}
}

void* operator new (std::size_t size)
{
    noteAllocation();
    if (auto* block = systemMalloc (size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}

void operator delete (void* block) noexcept
{
    noteRelease (block);
    systemFree (block);
}

void operator delete[] (void* block) noexcept { operator delete (block); }
void operator delete (void* block, std::size_t) noexcept { operator delete (block); }
void operator delete[] (void* block, std::size_t) noexcept { operator delete (block); }
#endif

//==============================================================================
// A host's loop: one output buffer, and for every block a MIDI buffer of the
// host's own, filled to that block's traffic and with no room to spare.
class NoAllocationTest : public ProcessorTest
{
protected:
    static constexpr int blockSize = 512;
    juce::AudioBuffer<float> out { 2, blockSize };

    void SetUp() override
    {
        ProcessorTest::SetUp();
        if (VELZOR_SANITIZER_OWNS_HEAP)
            GTEST_SKIP() << "the sanitizer's allocator cannot be counted";

        processor->prepareToPlay (44100.0, blockSize);

        auto& params = processor->params;
        switchWholeEffectsChainOn (params);
        params.high = 300.0f;
        params.notch = 6000.0f;
        params.rev = 0.2f;
    }

    // Note-ons for the tracks in turn, with note-offs and controllers among
    // them, plus auditions: voices start, are stolen and released. Long
    // messages (system exclusive, 14 bytes each) may ride along.
    HeapCount playBlock (int index, int numEvents, int numLongMessages = 0, int numAuditions = 1)
    {
        juce::MidiBuffer midi;
        for (int m = 0; m < numLongMessages; ++m)
        {
            const juce::uint8 identity[] = { 0x7e, 0x7f, 0x06, 0x02, 0x00, 0x20, 0x29, 0x01, 0x00, 0x00, 0x00, (juce::uint8) m };
            midi.addEvent (juce::MidiMessage::createSysExMessage (identity, (int) sizeof (identity)), (m * 97 + index) % blockSize);
        }

        for (int e = 0; e < numEvents; ++e)
        {
            const int track = (index + e) % MultiOutSynth::numTracks;
            const int position = (e * 61 + index * 7) % blockSize;
            if (e % 5 == 3)
                midi.addEvent (juce::MidiMessage::noteOff (1, processor->trackNote[track]), position);
            else if (e % 7 == 6)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, e % 128), position);
            else
                midi.addEvent (juce::MidiMessage::noteOn (1, processor->trackNote[track], (juce::uint8) (40 + e % 80)), position);
        }
        for (int a = 0; a < numAuditions; ++a)
            processor->keyboardState.noteOn (1, processor->trackNote[(index + a) % MultiOutSynth::numTracks], 0.2f);

        return countHeapOperations ([this, &midi] { processor->processBlock (out, midi); });
    }

    // Event counts that rise and fall, so a busy block follows a quiet one.
    static int eventsInBlock (int index)
    {
        static constexpr int counts[] = { 1, 96, 1, 200, 12, 400, 0, 33 };
        return counts[index % (int) std::size (counts)];
    }
};

TEST_F (NoAllocationTest, ProcessBlockTouchesNoHeapFromTheFirstBlockWhileNoPitchChangeIsPending)
{
    HeapCount total;
    float loudest = 0.0f;
    for (int b = 0; b < 400; ++b)
    {
        const auto count = playBlock (b, eventsInBlock (b));
        EXPECT_EQ (count.allocations, 0) << "block " << b << " with " << eventsInBlock (b) << " events";
        total += count;
        loudest = juce::jmax (loudest, out.getMagnitude (0, blockSize));
    }

    EXPECT_EQ (total.allocations, 0);
    EXPECT_EQ (total.releases, 0);
    EXPECT_GT (loudest, 0.0f);
}

// The effects chains fall asleep on the silence after a note and wake on the
// next one, all inside the audio callback.
TEST_F (NoAllocationTest, EffectsChainsSleepAndWakeWithoutTouchingTheHeap)
{
    HeapCount total;
    total += playBlock (0, 8, 0, 0);

    juce::MidiBuffer none;
    const int silentBlocks = 12 * 44100 / blockSize;
    for (int b = 0; b < silentBlocks; ++b)
        total += countHeapOperations ([this, &none] { processor->processBlock (out, none); });
    EXPECT_EQ (out.getMagnitude (0, blockSize), 0.0f) << "the chains should be asleep by now";

    total += playBlock (1, 8, 0, 0);
    EXPECT_GT (out.getMagnitude (0, blockSize), 0.0f);

    EXPECT_EQ (total.allocations, 0);
    EXPECT_EQ (total.releases, 0);
}

// A long message is copied into a message object wherever a block's MIDI is
// read (the keyboard state, the note rewrite, each track's synthesiser),
// and such a copy allocates. No track uses one.
TEST_F (NoAllocationTest, BlocksCarryingLongMessagesTouchNoHeap)
{
    float loudest = 0.0f;
    for (int b = 0; b < 64; ++b)
    {
        const int numLongMessages = 1 + b % 3;
        const auto count = playBlock (b, eventsInBlock (b), numLongMessages);
        EXPECT_EQ (count.allocations, 0) << "block " << b << " with " << numLongMessages << " long messages";
        EXPECT_EQ (count.releases, 0) << "block " << b;
        loudest = juce::jmax (loudest, out.getMagnitude (0, blockSize));
    }

    EXPECT_GT (loudest, 0.0f);
}

// The storage reserved for a block's MIDI holds 2,048 short events and the
// auditions the keyboard state adds to them, from the first block on.
TEST_F (NoAllocationTest, BlocksOfTwoThousandShortEventsAndAuditionsTouchNoHeap)
{
    for (int b = 0; b < 6; ++b)
    {
        const auto count = playBlock (b, 2048, 0, MultiOutSynth::reservedAuditionsPerBlock);
        EXPECT_EQ (count.allocations, 0) << "block " << b;
        EXPECT_EQ (count.releases, 0) << "block " << b;
    }

    EXPECT_GT (out.getMagnitude (0, blockSize), 0.0f);
}

TEST_F (NoAllocationTest, PendingPitchChangeRebuildsInsideTheBlock)
{
    EXPECT_EQ (playBlock (0, eventsInBlock (0)).allocations, 0);

    processor->params.pit[2] = 3;
    const auto count = playBlock (2, 8);

    EXPECT_GT (count.allocations, 0);
    EXPECT_EQ (processor->appliedPitch[2], 3);
    EXPECT_EQ (playBlock (3, eventsInBlock (3)).allocations, 0);
}

//==============================================================================
// The tracks' synthesisers choose the voice to steal without the heap; they
// must still choose the voice the framework's synthesiser would.
TEST (TrackSynthesiserTest, StealsTheVoiceTheFrameworkWould)
{
    juce::Synthesiser framework;
    TrackSynthesiser track;
    juce::Synthesiser* const synths[] = { &framework, &track };

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto* sample = SampleTable::find ("Bdrum");
    juce::BigInteger everyNote;
    everyNote.setRange (0, 128, true);

    for (auto* synth : synths)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (
            std::make_unique<juce::MemoryInputStream> (sample->data, (size_t) sample->size, false)));
        ASSERT_NE (reader, nullptr);
        synth->addSound (new juce::SamplerSound ("Voice", *reader, everyNote, 60, 0.0, 0.5, 10.0));
        for (int v = 0; v < MultiOutSynth::voicesPerTrack; ++v)
            synth->addVoice (new juce::SamplerVoice());
        synth->setCurrentPlaybackSampleRate (44100.0);
    }

    // Notes held, released, sustained and left to end, in a fixed random order.
    juce::Random random (7);
    juce::AudioBuffer<float> scratch (2, 256);
    const juce::MidiBuffer noMidi;
    int steals = 0;

    for (int step = 0; step < 3000; ++step)
    {
        const int action = random.nextInt (10);
        const int note = 36 + random.nextInt (6);
        const bool pedalDown = random.nextBool();

        int busyBefore = 0;
        for (int v = 0; v < track.getNumVoices(); ++v)
            busyBefore += track.getVoice (v)->isVoiceActive() ? 1 : 0;
        if (action < 5 && busyBefore == track.getNumVoices())
            ++steals;

        for (auto* synth : synths)
        {
            if (action < 5)
                synth->noteOn (1, note, 0.8f);
            else if (action < 8)
                synth->noteOff (1, note, 0.0f, true);
            else if (action == 8)
                synth->handleSustainPedal (1, pedalDown);
            else
                synth->renderNextBlock (scratch, noMidi, 0, scratch.getNumSamples());
        }

        for (int v = 0; v < track.getNumVoices(); ++v)
        {
            const auto* expected = framework.getVoice (v);
            const auto* actual = track.getVoice (v);
            ASSERT_EQ (actual->getCurrentlyPlayingNote(), expected->getCurrentlyPlayingNote()) << "step " << step << ", voice " << v;
            ASSERT_EQ (actual->isKeyDown(), expected->isKeyDown()) << "step " << step << ", voice " << v;
        }
    }

    EXPECT_GT (steals, 100);
}
