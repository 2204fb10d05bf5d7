/*
 * The three C entry points share one process-wide CalcDouble, so a test reads and steers what the
 * code under test did through get(). Setting option 3 picks the kind that a later calculation
 * looks up here, and reset() drops the options and injected failures left by an earlier test.
 */
#include "calcdouble.h"

CalcDouble &CalcDouble::get()
{
    static CalcDouble state;
    return state;
}

int CalcDouble::offset(uint32_ov kind)
{
    if (kind >= 3 && kind <= 7)
        return 0;
    switch (kind) {
    case 0: return 4;
    case 1: return 7;
    case 2: return 10;
    case 11: return 13;
    default: return -1;
    }
}

void CalcDouble::reset()
{
    calls.clear();
    options.clear();
    refusedOption = -1;
    failingCalculation = 0;
    calculations = 0;
}

extern "C" int TQ5_SetOption(const uint32_ov *option, const uint32_ov *value)
{
    CalcDouble &d = CalcDouble::get();
    d.calls << QStringLiteral("set %1=%2").arg(*option).arg(*value);
    if (static_cast<int>(*option) == d.refusedOption)
        return TQ5_ERR_PARAMETER;
    d.options[*option] = *value;
    return TQ5_OK;
}

extern "C" int TQ5_GetOption(const uint32_ov *option, uint32_ov *value)
{
    CalcDouble &d = CalcDouble::get();
    if (!d.options.contains(*option))
        return TQ5_ERR_PARAMETER;
    *value = d.options.value(*option);
    return TQ5_OK;
}

extern "C" int TQ5_CalculateData(float32_ov *output, const uint32_ov *outputCount, const float32_ov *input,
                                 const uint32_ov *inputCount)
{
    CalcDouble &d = CalcDouble::get();
    const uint32_ov kind = d.options.value(3, 99);
    d.calls << QStringLiteral("calc %1 %2/%3").arg(kind).arg(*outputCount).arg(*inputCount);
    ++d.calculations;
    // The count starts at 1 for the first calculation, so the default 0 injects no failure.
    if (d.calculations == d.failingCalculation)
        return TQ5_ERR_INJECTED;
    const int from = CalcDouble::offset(kind);
    // Kind 2 with 3 outputs reads raw values 10 to 12 and so needs 13 inputs; an unset option 3
    // gives kind 99, refused here.
    if (from < 0 || from + *outputCount > *inputCount)
        return TQ5_ERR_PARAMETER;
    for (uint32_ov i = 0; i < *outputCount; ++i)
        output[i] = input[from + i];
    return TQ5_OK;
}
