// The simulated instrument's QR text decoder on any bytes: a text read as job data draws back
// to a text that reads as the same record.
#include "fuzzinput.h"
#include "simqrcode.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    tTQ5_BarcodeData record;
    if (!SimQrCode::decodeText(text, &record)) {
        const tTQ5_BarcodeData zero = {};
        if (std::memcmp(&record, &zero, sizeof zero) != 0)
            FuzzInput::fail("a refused text left fields set");
        return 0;
    }
    const QByteArray drawn = SimQrCode::encodeText(record);
    tTQ5_BarcodeData again;
    if (!SimQrCode::decodeText(drawn, &again) || std::memcmp(&record, &again, sizeof record) != 0)
        FuzzInput::fail("the record does not survive drawing", drawn);
    if (SimQrCode::encodeText(again) != drawn)
        FuzzInput::fail("drawing the record twice gives two texts", drawn);
    return 0;
}
