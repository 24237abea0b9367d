#pragma once

// The instrument's 43 host-visible parameters, in the order the host lists
// them. This table is the single source of the statics, listeners, defaults,
// ranges, converters and attachment kinds of PluginParameters.
//
// ROW (stem, identifier, display name, start, end, interval, text kind, discrete, mirror field)
//   interval 0 means continuous; text kind is Decimal, Whole or Switch;
//   Switch rows are bound to buttons, every other row to a slider.
#define VELZOR_PARAMETER_TABLE(ROW) \
    ROW (level, "level",  "Master Vol",    0.0f, 1.5f,     0.0f,  Decimal, false, level)   \
    ROW (pit1,  "pitch1", "Pitch 1",      -6.0f, 6.0f,     1.0f,  Whole,   true,  pit[0])  \
    ROW (pit2,  "pitch2", "Pitch 2",      -6.0f, 6.0f,     1.0f,  Whole,   true,  pit[1])  \
    ROW (pit3,  "pitch3", "Pitch 3",      -6.0f, 6.0f,     1.0f,  Whole,   false, pit[2])  \
    ROW (pit4,  "pitch4", "Pitch 4",      -6.0f, 6.0f,     1.0f,  Whole,   true,  pit[3])  \
    ROW (pit5,  "pitch5", "Pitch 5",      -6.0f, 6.0f,     1.0f,  Whole,   true,  pit[4])  \
    ROW (pit6,  "pitch6", "Pitch 6",      -6.0f, 6.0f,     1.0f,  Whole,   true,  pit[5])  \
    ROW (pit7,  "pitch7", "Pitch 7",      -6.0f, 6.0f,     1.0f,  Whole,   true,  pit[6])  \
    ROW (pit8,  "pitch8", "Pitch 8",      -6.0f, 6.0f,     1.0f,  Whole,   true,  pit[7])  \
    ROW (pann1, "pan1",   "Pan 1",         0.0f, 1.0f,     0.05f, Decimal, true,  pann[0]) \
    ROW (pann2, "pan2",   "Pan 2",         0.0f, 1.0f,     0.05f, Decimal, true,  pann[1]) \
    ROW (pann3, "pan3",   "Pan 3",         0.0f, 1.0f,     0.05f, Decimal, true,  pann[2]) \
    ROW (pann4, "pan4",   "Pan 4",         0.0f, 1.0f,     0.05f, Decimal, true,  pann[3]) \
    ROW (pann5, "pan5",   "Pan 5",         0.0f, 1.0f,     0.05f, Decimal, true,  pann[4]) \
    ROW (pann6, "pan6",   "Pan 6",         0.0f, 1.0f,     0.05f, Decimal, true,  pann[5]) \
    ROW (pann7, "pan7",   "Pan 7",         0.0f, 1.0f,     0.05f, Decimal, true,  pann[6]) \
    ROW (pann8, "pan8",   "Pan 8",         0.0f, 1.0f,     0.05f, Decimal, true,  pann[7]) \
    ROW (high,  "high",   "HP Filter Amt", 50.0f, 22000.0f, 0.0f, Decimal, false, high)    \
    ROW (notch, "notch",  "LP Filter Amt", 10.0f, 10000.0f, 0.0f, Decimal, false, notch)   \
    ROW (rev,   "reverb", "Reverb Amt",    0.0f, 0.3f,     0.0f,  Decimal, false, rev)     \
    ROW (eff3,  "ef3",    "T3Fx On",       0.0f, 1.0f,     1.0f,  Switch,  true,  eff[0])  \
    ROW (eff4,  "ef4",    "T4Fx On",       0.0f, 1.0f,     1.0f,  Switch,  true,  eff[1])  \
    ROW (eff5,  "ef5",    "T5Fx On",       0.0f, 1.0f,     1.0f,  Switch,  true,  eff[2])  \
    ROW (eff6,  "ef6",    "T6Fx On",       0.0f, 1.0f,     1.0f,  Switch,  true,  eff[3])  \
    ROW (isHi,  "hpf",    "HPF On",        0.0f, 1.0f,     1.0f,  Switch,  true,  isHi)    \
    ROW (isNo,  "lpf",    "LPF On",        0.0f, 1.0f,     1.0f,  Switch,  true,  isNo)    \
    ROW (isRev, "rev",    "Rev On",        0.0f, 1.0f,     1.0f,  Switch,  true,  isRev)   \
    ROW (vol1,  "vol1",   "vol 1",         0.0f, 1.0f,     0.01f, Decimal, false, vol[0])  \
    ROW (vol2,  "vol2",   "vol 2",         0.0f, 1.0f,     0.01f, Decimal, false, vol[1])  \
    ROW (vol3,  "vol3",   "vol 3",         0.0f, 1.0f,     0.01f, Decimal, false, vol[2])  \
    ROW (vol4,  "vol4",   "vol 4",         0.0f, 1.0f,     0.01f, Decimal, false, vol[3])  \
    ROW (vol5,  "vol5",   "vol 5",         0.0f, 1.0f,     0.01f, Decimal, false, vol[4])  \
    ROW (vol6,  "vol6",   "vol 6",         0.0f, 1.0f,     0.01f, Decimal, false, vol[5])  \
    ROW (vol7,  "vol7",   "vol 7",         0.0f, 1.0f,     0.01f, Decimal, false, vol[6])  \
    ROW (vol8,  "vol8",   "vol 8",         0.0f, 1.0f,     0.01f, Decimal, false, vol[7])  \
    ROW (ismu1, "ismu1",  "Mute On1",      0.0f, 1.0f,     1.0f,  Switch,  true,  ismu[0]) \
    ROW (ismu2, "ismu2",  "Mute On2",      0.0f, 1.0f,     1.0f,  Switch,  true,  ismu[1]) \
    ROW (ismu3, "ismu3",  "Mute On3",      0.0f, 1.0f,     1.0f,  Switch,  true,  ismu[2]) \
    ROW (ismu4, "ismu4",  "Mute On4",      0.0f, 1.0f,     1.0f,  Switch,  true,  ismu[3]) \
    ROW (ismu5, "ismu5",  "Mute On5",      0.0f, 1.0f,     1.0f,  Switch,  true,  ismu[4]) \
    ROW (ismu6, "ismu6",  "Mute On6",      0.0f, 1.0f,     1.0f,  Switch,  true,  ismu[5]) \
    ROW (ismu7, "ismu7",  "Mute On7",      0.0f, 1.0f,     1.0f,  Switch,  true,  ismu[6]) \
    ROW (ismu8, "ismu8",  "Mute On8",      0.0f, 1.0f,     1.0f,  Switch,  true,  ismu[7])
