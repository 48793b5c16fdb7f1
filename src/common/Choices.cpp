/*
 * Looks up entries of the constant tables and converts between hospital types and USL_OK codes;
 * returned pointers stay valid for the whole run.
 */
#include "common/Choices.h"

namespace quorin::common {

const PaymentKindInfo* paymentKindInfo(PaymentKind kind)
{
    for (const auto& info : paymentKinds)
        if (info.kind == kind)
            return &info;
    return nullptr;
}

const StacTypeInfo* stacTypeInfo(StacType type)
{
    for (const auto& info : stacTypes)
        if (info.type == type)
            return &info;
    return nullptr;
}

int uslOkFor(StacType type, PaymentKind kind)
{
    const StacTypeInfo* info = stacTypeInfo(type);
    if (!info)
        return 0;
    // A day-care code wins over the payment kind: DayHospital with Vmp gives 24, RoundTheClock
    // with Vmp gives 11.
    if (info->uslOk != 0)
        return info->uslOk;
    const PaymentKindInfo* payment = paymentKindInfo(kind);
    return payment ? payment->roundTheClockUslOk : 10;
}

StacType stacTypeFromUslOk(int uslOk)
{
    // Tested apart because the round-the-clock row stores 0; codes 10, 11 and 12 match no row.
    if (uslOk == 1)
        return StacType::RoundTheClock;
    for (const auto& info : stacTypes)
        if (info.uslOk != 0 && info.uslOk == uslOk)
            return info.type;
    return StacType{0};
}

} // namespace quorin::common
