// A minimal LV2 host on liblilv that saves a plug-in state the way hosts do
// (lilv_state_new_from_instance, lilv_state_save): it instantiates the
// plug-in, sets one parameter through a patch:Set message on the plug-in's
// control port, runs a few blocks and saves the state directory, which other
// hosts (jalv -l) can restore.
//
//   velzor_lv2_state PLUGIN_URI PARAMETER_URI VALUE STATE_DIR
//
// Exit status 0 when the state was saved, 1 on any failure.

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// blockLength is both the size of every audio buffer and the maximum block length promised to the
// plug-in in the options list.
constexpr double sampleRate = 48000.0;
constexpr int32_t blockLength = 256;
// Capacity in bytes of each atom port buffer. It is stored as 1024 uint64_t values.
constexpr size_t atomBufferBytes = 8192;

// The URID table. A URI's URID is its index plus one, so 0 is never handed out.
std::vector<std::string> uris;

// Linear search: returns the existing id, or appends the URI and returns the new size. For
// example, on an empty table the first URI mapped gets 1 and the next new one gets 2. The table is
// a plain global, so calls must not overlap.
LV2_URID map (LV2_URID_Map_Handle, const char* uri)
{
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return (LV2_URID) (i + 1);
    uris.emplace_back (uri);
    return (LV2_URID) uris.size();
}

// Inverse of map: returns null for 0 or any id past the end of the table.
const char* unmap (LV2_URID_Unmap_Handle, LV2_URID urid)
{
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

// The four flags come from lilv_port_is_a, in this order. value is the float a control port is
// connected to; samples and atomStorage are the audio and atom buffers.
struct Port
{
    const LilvPort* port;
    bool audio, atom, control, input;
    float value = 0.0f;
    std::vector<float> samples;
    std::vector<uint64_t> atomStorage;   // 8-byte aligned
};

// Bundles the plug-in with its ports, because lilv passes portValue only a symbol and this user
// pointer.
struct Ports
{
    const LilvPlugin* plugin;
    std::vector<Port> list;
};

// Control input ports are saved with the state, as jalv does.
const void* portValue (const char* symbol, void* user, uint32_t* size, uint32_t* type)
{
    // Matches a control input port by symbol and hands back a pointer to its connected value,
    // which lives as long as portSet. An unknown symbol yields null with size and type 0.
    auto& ports = *static_cast<Ports*> (user);
    for (auto& p : ports.list)
    {
        if (p.control && p.input
            && std::strcmp (lilv_node_as_string (lilv_port_get_symbol (ports.plugin, p.port)), symbol) == 0)
        {
            *size = sizeof (float);
            *type = map (nullptr, LV2_ATOM__Float);
            return &p.value;
        }
    }
    *size = 0;
    *type = 0;
    return nullptr;
}

// Returns 1 so that main can exit with it directly.
int fail (const char* what)
{
    std::fprintf (stderr, "velzor_lv2_state: %s\n", what);
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf (stderr, "usage: velzor_lv2_state PLUGIN_URI PARAMETER_URI VALUE STATE_DIR\n");
        return 1;
    }

    const char* pluginUri = argv[1];
    const char* parameterUri = argv[2];
    // No end pointer is checked, so an unparsable VALUE becomes 0 without an error.
    const float value = std::strtof (argv[3], nullptr);
    const char* stateDir = argv[4];

    LV2_URID_Map mapFeatureData { nullptr, map };
    LV2_URID_Unmap unmapFeatureData { nullptr, unmap };

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);

    // The node is freed right after the lookup. The plug-in pointer belongs to the world, which
    // must outlive it.
    LilvNode* uriNode = lilv_new_uri (world, pluginUri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
    lilv_node_free (uriNode);
    if (plugin == nullptr)
        return fail ("the plug-in is not installed where LV2_PATH points");

    // What the plug-in requires: a URID map, options with the block lengths,
    // and the promise that blocks never exceed the maximum.
    const int32_t minLength = 1, maxLength = blockLength;
    const float rate = (float) sampleRate;
    const LV2_URID atomInt = map (nullptr, LV2_ATOM__Int), atomFloat = map (nullptr, LV2_ATOM__Float);
    // The list ends with an all-zero entry. The nominal block length reuses maxLength, so it is
    // 256 as well. The value pointers refer to locals of main, which stay valid for every use.
    const LV2_Options_Option optionList[] = {
        { LV2_OPTIONS_INSTANCE, 0, map (nullptr, LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), atomInt, &minLength },
        { LV2_OPTIONS_INSTANCE, 0, map (nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), atomInt, &maxLength },
        { LV2_OPTIONS_INSTANCE, 0, map (nullptr, LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), atomInt, &maxLength },
        { LV2_OPTIONS_INSTANCE, 0, map (nullptr, LV2_PARAMETERS__sampleRate), sizeof (float), atomFloat, &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };

    const LV2_Feature mapFeature { LV2_URID__map, &mapFeatureData };
    const LV2_Feature unmapFeature { LV2_URID__unmap, &unmapFeatureData };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (optionList) };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // The features array is null-terminated and is passed again when the state is created.
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    LilvInstance* instance = lilv_plugin_instantiate (plugin, sampleRate, features);
    if (instance == nullptr)
        return fail ("the plug-in did not instantiate");

    LilvNode* audioClass = lilv_new_uri (world, LILV_URI_AUDIO_PORT);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    LilvNode* controlClass = lilv_new_uri (world, LILV_URI_CONTROL_PORT);
    LilvNode* inputClass = lilv_new_uri (world, LILV_URI_INPUT_PORT);

    // A port's index in the list equals its plug-in port index because ports are pushed in index
    // order. The connection loop below relies on this when it uses ports[i].
    Ports portSet { plugin, {} };
    auto& ports = portSet.list;
    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        ports.push_back ({ port, lilv_port_is_a (plugin, port, audioClass), lilv_port_is_a (plugin, port, atomClass),
                           lilv_port_is_a (plugin, port, controlClass), lilv_port_is_a (plugin, port, inputClass) });
    }

    const LV2_URID chunkType = map (nullptr, LV2_ATOM__Chunk);
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &mapFeatureData);

    // Audio ports get blockLength samples, atom ports get atomBufferBytes, and control ports get
    // their value, initialised to the port's default or 0. Ports of any other kind stay
    // unconnected.
    for (uint32_t i = 0; i < numPorts; ++i)
    {
        auto& p = ports[i];
        if (p.audio)
        {
            p.samples.assign (blockLength, 0.0f);
            lilv_instance_connect_port (instance, i, p.samples.data());
        }
        else if (p.atom)
        {
            p.atomStorage.assign (atomBufferBytes / sizeof (uint64_t), 0);
            lilv_instance_connect_port (instance, i, p.atomStorage.data());
        }
        else if (p.control)
        {
            LilvNode* def = nullptr;
            lilv_port_get_range (plugin, p.port, &def, nullptr, nullptr);
            p.value = def != nullptr ? lilv_node_as_float (def) : 0.0f;
            lilv_node_free (def);
            lilv_instance_connect_port (instance, i, &p.value);
        }
    }

    lilv_instance_activate (instance);

    bool sent = false;
    // Each of the four blocks rewrites every input sequence. The patch:Set goes only into the
    // first block and only to the first atom input; every later sequence is empty.
    for (int block = 0; block < 4; ++block)
    {
        for (auto& p : ports)
        {
            if (! p.atom)
                continue;

            if (p.input)
            {
                lv2_atom_forge_set_buffer (&forge, (uint8_t*) p.atomStorage.data(), atomBufferBytes);
                LV2_Atom_Forge_Frame sequenceFrame;
                lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
                if (! sent)
                {
                    LV2_Atom_Forge_Frame objectFrame;
                    // The event sits at frame 0. It is an object of type patch:Set, with
                    // patch:property set to the parameter's URID and patch:value set to the float.
                    lv2_atom_forge_frame_time (&forge, 0);
                    lv2_atom_forge_object (&forge, &objectFrame, 0, map (nullptr, LV2_PATCH__Set));
                    lv2_atom_forge_key (&forge, map (nullptr, LV2_PATCH__property));
                    lv2_atom_forge_urid (&forge, map (nullptr, parameterUri));
                    lv2_atom_forge_key (&forge, map (nullptr, LV2_PATCH__value));
                    lv2_atom_forge_float (&forge, value);
                    lv2_atom_forge_pop (&forge, &objectFrame);
                    sent = true;
                }
                // Popping the sequence frame finalises the sequence's size.
                lv2_atom_forge_pop (&forge, &sequenceFrame);
            }
            else
            {
                // An output sequence offers its whole capacity as an empty chunk.
                auto* atom = reinterpret_cast<LV2_Atom*> (p.atomStorage.data());
                // This is rewritten before every run, so each block again offers the full capacity
                // minus the atom header.
                atom->size = (uint32_t) (atomBufferBytes - sizeof (LV2_Atom));
                atom->type = chunkType;
            }
        }
        lilv_instance_run (instance, blockLength);
    }

    // portValue supplies the control port values, and the flags tell the plug-in the state may be
    // stored as plain data.
    LilvState* state = lilv_state_new_from_instance (plugin, instance, &mapFeatureData, nullptr, nullptr, nullptr,
                                                     stateDir, portValue, &portSet,
                                                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features);
    if (state == nullptr)
        return fail ("the plug-in gave no state");

    // Writes state.ttl and its data into stateDir. Zero means success.
    const int saved = lilv_state_save (world, &mapFeatureData, &unmapFeatureData, state, nullptr, stateDir, "state.ttl");

    // The world is freed last, because the plug-in and port pointers used by the earlier steps
    // belong to it.
    lilv_state_free (state);
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    for (auto* node : { audioClass, atomClass, controlClass, inputClass })
        lilv_node_free (node);
    lilv_world_free (world);

    // The save result is checked only after cleanup, so a failure still frees everything first.
    if (saved != 0)
        return fail ("the state could not be saved");

    std::printf ("saved %s = %g in %s\n", parameterUri, (double) value, stateDir);
    return 0;
}
