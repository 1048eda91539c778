/*
 * Exposes calendar dates and Unix-second ticks to the gm script machine: a read-only RtcDateTime
 * type with one getter per field, and functions in table K that read the clock, turn a tick into a
 * UTC date and add ticks. DateTimeFromTick and AddTicks do the arithmetic. Each binding reads its
 * arguments through gmBindArgs and returns GM_EXCEPTION when one has the wrong kind. Otherwise it
 * pushes a new DateTimeWrapper or an int64. RegisterRtcLibrary must run before scripts use any of
 * these names.
 */
#include "lib/varrow_misc/rtc_date_time.h"

#include <ctime>

#include "engine/core/clock.h"
#include "script/gmBind.h"
#include "script/gmThread.h"

namespace varrow_misc::rtc {

// Fills out from the POSIX gmtime_r breakdown in UTC, turning tm_year from years since 1900 and
// tm_mon from 0-based; a tick of 0 gives 1970-01-01 00:00:00. On false, out has not been written.
bool DateTimeFromTick(i64 tick, DateTime* out) {
    // Years 0..65535 lie well within +-2^45 seconds of 1970.
    if (tick < -(i64(1) << 45) || tick > (i64(1) << 45)) return false;
    const std::time_t t = static_cast<std::time_t>(tick);
    std::tm tm{};
    // The year test keeps the year within its u16 field.
    if (!gmtime_r(&t, &tm) || tm.tm_year + 1900 < 0 || tm.tm_year + 1900 > 65535) return false;
    out->year = static_cast<u16>(tm.tm_year + 1900);
    out->month = static_cast<u16>(tm.tm_mon + 1);
    out->day = static_cast<u16>(tm.tm_mday);
    out->hour = static_cast<u16>(tm.tm_hour);
    out->minute = static_cast<u16>(tm.tm_min);
    out->second = static_cast<u16>(tm.tm_sec);
    out->microseconds = 0;
    return true;
}

// Adds as unsigned so that overflow wraps instead of being undefined: INT64_MAX plus 1 gives
// INT64_MIN.
i64 AddTicks(i64 a, i64 b) { return static_cast<i64>(static_cast<u64>(a) + static_cast<u64>(b)); }

namespace {

// An int64 argument; an int is widened.
bool TickArg(const gmBindArgs& args, int i, const char* name, i64& out) {
    const gmVariable v = args.Arg(i);
    if (v.m_type == GM_INT64) {
        out = v.m_int64;
        return true;
    }
    if (v.m_type == GM_INT) {
        out = v.m_int;
        return true;
    }
    // Any other type, nil included, reports an error naming the parameter and returns false, so
    // the caller returns GM_EXCEPTION.
    args.Error("expecting param %d (%s) as int64", i, name);
    return false;
}

void PushDateTime(gmThread* thread, const DateTime& value) {
    // The StrongHandle holds the new wrapper while its value is set and it is pushed as a script
    // object.
    common::StrongHandle<DateTimeWrapper> wrapper(new DateTimeWrapper());
    wrapper->value = value;
    StrongWrapper<DateTimeWrapper>::Push(thread, wrapper.Get());
}

int NewRtcDateTime(gmThread* thread) {
    // The constructor that RegisterRtcLibrary gives RtcDateTime; scripts get a DateTime{} value.
    PushDateTime(thread, DateTime{});
    return GM_OK;
}

// One getter per u16 field, chosen by the pointer to member in the template argument; it fails
// with GM_EXCEPTION when Self finds no DateTimeWrapper.
template <u16 DateTime::*Field>
int GetField(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("()"));
    DateTimeWrapper* self = args.Self<DateTimeWrapper>();
    if (!self) return GM_EXCEPTION;
    thread->PushInt(self->value.*Field);
    return GM_OK;
}

int GetMicrosecond(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Microsecond()"));
    DateTimeWrapper* self = args.Self<DateTimeWrapper>();
    if (!self) return GM_EXCEPTION;
    thread->PushInt(static_cast<i32>(self->value.microseconds));
    return GM_OK;
}

// Builds a method record. The adjacent literals join into the bound name, so Year gives
// gmRtcDateTimeYear, and __FILE__ and __LINE__ record where the method was bound.
#define DATE_METHOD(name, ...) \
    gmBindingRecord { &__VA_ARGS__, GM_BIND_METHOD, name, 0, GM_BIND_FUNCTION, "gmRtcDateTime" name, __FILE__, __LINE__ }

const gmBindingRecord kRecords[] = {
    DATE_METHOD("Year", GetField<&DateTime::year>),     DATE_METHOD("Month", GetField<&DateTime::month>),
    DATE_METHOD("Day", GetField<&DateTime::day>),       DATE_METHOD("Hour", GetField<&DateTime::hour>),
    DATE_METHOD("Minute", GetField<&DateTime::minute>), DATE_METHOD("Second", GetField<&DateTime::second>),
    DATE_METHOD("Microsecond", GetMicrosecond),
};
// The record count follows the size of the array, so a new method needs only a new entry in
// kRecords.
const gmBindingClass kClass{"RtcDateTime", "K", kRecords, int(sizeof kRecords / sizeof kRecords[0])};

int RtcGetCurrentTickUtc(gmThread* thread) {
    thread->Push(gmVariable::Int64(orm::GetUnixTime()));
    return GM_OK;
}

// Copies the fields of the local clock into a DateTime, narrowing each one to the type its cast
// names.
int RtcGetCurrentDateTimeLocal(gmThread* thread) {
    orm::DateTime_c now{};
    orm::GetLocalDateTime(&now);
    DateTime value;
    value.year = static_cast<u16>(now.year);
    value.month = static_cast<u16>(now.month);
    value.day = static_cast<u16>(now.day);
    value.hour = static_cast<u16>(now.hour);
    value.minute = static_cast<u16>(now.minute);
    value.second = static_cast<u16>(now.second);
    value.microseconds = static_cast<u32>(now.microseconds);
    PushDateTime(thread, value);
    return GM_OK;
}

// The fields come from the tick, in UTC.
int RtcGetDateTimeFromTick(gmThread* thread) {
    // The tick may be an int or an int64; any other type raises the error from TickArg.
    gmBindArgs args(thread, GM_BIND_SITE("RtcGetDateTimeFromTick( tick )"));
    i64 tick;
    if (!TickArg(args, 0, "tick", tick)) return GM_EXCEPTION;
    DateTime value;
    DateTimeFromTick(tick, &value);
    PushDateTime(thread, value);
    return GM_OK;
}

// Both arguments go through TickArg, so a plain int can be mixed with an int64; the sum wraps as
// it does in AddTicks.
int RtcAddTicks(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("RtcAddTicks( a, b )"));
    i64 a, b;
    if (!TickArg(args, 0, "a", a) || !TickArg(args, 1, "b", b)) return GM_EXCEPTION;
    thread->Push(gmVariable::Int64(AddTicks(a, b)));
    return GM_OK;
}

// Succeeds with a fixed message string instead of raising an error, so scripts always get a string
// back.
int LocalTimeRFC2822(gmThread* thread) {
    thread->PushNewString("LocalTimeRFC2822() not implemented on PC");
    return GM_OK;
}

}  // namespace

void RegisterRtcLibrary(gmMachine* machine) {
    // Registers RtcDateTime with NewRtcDateTime as its constructor, then adds the four tick
    // functions to table K.
    StrongWrapper<DateTimeWrapper>::Register(machine, kClass, &NewRtcDateTime);
    static const gmFunctionEntry kFunctions[] = {
        {"RtcGetCurrentTickUtc", RtcGetCurrentTickUtc, nullptr},
        {"RtcGetCurrentDateTimeLocal", RtcGetCurrentDateTimeLocal, nullptr},
        {"RtcGetDateTimeFromTick", RtcGetDateTimeFromTick, nullptr},
        {"RtcAddTicks", RtcAddTicks, nullptr},
    };
    // The 4 is the number of entries in kFunctions and must change whenever that table does.
    machine->AddFunctionTable(kFunctions, 4, "K");
}

void RegisterLocalTimeFunction(gmMachine* machine) {
    static const gmFunctionEntry kFunctions[] = {{"LocalTimeRFC2822", LocalTimeRFC2822, nullptr}};
    machine->AddFunctionTable(kFunctions, 1, "K");
}

}  // namespace varrow_misc::rtc

#include "script/gmDoc.h"

// These entries are script documentation only. Each row pairs a name with its arguments, its
// return and a description, and should stay in step with the binding it names.
GM_DOC_TYPE_PAGE("RtcDateTime", "game",
                 "A calendar date and time of day (year, month, day, hour, minute, second, microsecond), read-only.",
                 "Made by `K.RtcGetCurrentDateTimeLocal()`, `K.RtcGetDateTimeFromTick( tick )` or "
                 "`K.NewRtcDateTime()` (all fields 0); it goes when the last value holding it is collected.",
                 "");
const gmDocRow kDateTimeDocs[] = {
    {"Year", "", "int -- the year, 0-65535", "The year."},
    {"Month", "", "int -- 1-12", "The month of the year."},
    {"Day", "", "int -- 1-31", "The day of the month."},
    {"Hour", "", "int -- 0-23", "The hour of the day."},
    {"Minute", "", "int -- 0-59", "The minute of the hour."},
    {"Second", "", "int -- 0-60", "The second of the minute."},
    {"Microsecond", "", "int -- 0-999999", "The microseconds within the second (milliseconds x 1000 from the clock)."},
};
GM_DOC_TYPE("RtcDateTime", kDateTimeDocs);

const gmDocRow kRtcDocs[] = {
    {"NewRtcDateTime", "", "RtcDateTime", "A date and time with every field 0."},
    {"RtcGetCurrentTickUtc", "", "int64 -- seconds since 1970-01-01 00:00 UTC", "The current time as a tick."},
    {"RtcGetCurrentDateTimeLocal", "", "RtcDateTime", "The current date and time of the local clock (local time zone)."},
    {"RtcGetDateTimeFromTick", "tick: int64 or int -- seconds since 1970-01-01 00:00 UTC", "RtcDateTime",
     "The UTC date and time of the tick; every field 0 for a tick outside the years 0-65535. A tick of another "
     "kind is an error and the call fails."},
    {"RtcAddTicks", "a: int64 or int -- seconds; b: int64 or int -- seconds", "int64 -- a + b, wrapping in 64 bits",
     "Adds two tick values (a time and a span, or two spans). An argument of another kind is an error and the call "
     "fails."},
    {"LocalTimeRFC2822", "", "string", "Not available on this platform: always the text "
     "\"LocalTimeRFC2822() not implemented on PC\"."},
};
GM_DOC_TABLE("K", kRtcDocs);
