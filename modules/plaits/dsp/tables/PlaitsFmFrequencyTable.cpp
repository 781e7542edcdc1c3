/*
 * Holds the modulator ratio table as literal semitone values and reads it at knob x 128 with
 * linear interpolation. The knob is held to 0..1.
 */
#include "modules/plaits/dsp/tables/PlaitsFmFrequencyTable.h"

namespace fent::plaits {

// Most ratios repeat over three entries, so a knob span of 2/128 stays exactly on them before a
// ramp leads to the next.
const float kPlaitsFmFrequencyTable[kPlaitsFmFrequencyTableSize] = {
    -12.0f,      -12.0f,      -12.0f,      -11.84f,     -11.84f,     -11.84f,     -11.11f,
    -10.38f,     -9.65f,      -8.92f,      -8.19f,      -7.46f,      -6.73f,      -6.0f,
    -6.0f,       -6.0f,       -5.5455117f, -5.0910234f, -4.6365347f, -4.1820464f, -4.1820464f,
    -4.1820464f, -3.6592906f, -3.136535f,  -2.613779f,  -2.0910232f, -1.5682675f, -1.0455116f,
    -0.5227558f, 0.0f,        0.0f,        0.0f,        0.16f,       0.16f,       0.16f,
    0.89f,       1.62f,       2.35f,       3.08f,       3.81f,       4.54f,       5.27f,
    6.0f,        6.0f,        6.0f,        6.4544883f,  6.9089766f,  7.3634653f,  7.8179536f,
    7.8179536f,  7.8179536f,  8.28553f,    8.753106f,   9.220683f,   9.688259f,   9.688259f,
    9.688259f,   10.266194f,  10.84413f,   11.422065f,  12.0f,       12.0f,       12.0f,
    12.16f,      12.16f,      12.16f,      12.629775f,  13.09955f,   13.569325f,  14.0391f,
    14.0391f,    14.0391f,    14.907619f,  15.776139f,  16.644659f,  17.51318f,   17.51318f,
    17.51318f,   18.0f,       18.0f,       18.0f,       18.509775f,  19.01955f,   19.01955f,
    19.01955f,   19.817953f,  19.817953f,  19.817953f,  20.663864f,  21.509775f,  21.509775f,
    21.509775f,  22.132332f,  22.754887f,  23.377443f,  24.0f,       24.0f,       24.0f,
    24.509775f,  25.01955f,   25.01955f,   25.01955f,   25.47404f,   25.928526f,  26.383015f,
    26.837503f,  26.837503f,  26.837503f,  27.35032f,   27.863136f,  27.863136f,  27.863136f,
    28.397352f,  28.931568f,  29.465784f,  30.0f,       30.0f,       30.0f,       30.75f,
    31.5f,       32.25f,      33.0f,       33.75f,      34.5f,       35.25f,      36.0f,
    36.0f,       36.0f,       36.0f,       36.0f,
};

float PlaitsFmRatioSemitones(float knob) {
  // The negated test sends NaN to 0, as well as negatives.
  if (!(knob > 0.0f)) knob = 0.0f;
  if (knob > 1.0f) knob = 1.0f;
  const float x = knob * 128.0f;
  // At knob 1, i is 128 and the 130th entry is read with weight 0. For example, knob 6.5/128 gives
  // i 6 and -11.11 + 0.5 x 0.73 = -10.745.
  const int i = static_cast<int>(x);
  const float a = kPlaitsFmFrequencyTable[i];
  const float b = kPlaitsFmFrequencyTable[i + 1];
  return a + (b - a) * (x - static_cast<float>(i));
}

}  // namespace fent::plaits
