// ds_date.cpp - date and time serial numbers: days since 1904-01-01 00:00
// with the time of day as the fraction, Gregorian calendar throughout.
#include <cmath>
#include <ctime>
#include "chart/datasheet/datasheet.h"

// Days from 1970-01-01 to a civil date (month 1..12, day 1..31); any year.
static long days_from_civil(long y, long m, long d) {
    y -= m <= 2;
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

static void civil_from_days(long z, long* y, long* m, long* d) {
    z += 719468;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long yy = yoe + era * 400;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = yy + (*m <= 2);
}

static const long kEpoch1904 = -24107;   // days_from_civil(1904, 1, 1)

int ds_DaysInYear(int year) {
    return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 366 : 365;
}

int ds_DaysInYears(int first, int end) {
    if (end <= first) return 0;
    return (int)(days_from_civil(end, 1, 1) - days_from_civil(first, 1, 1));
}

int ds_SerialToDate(double serial, int* year, int* month, int* day, int* weekday, int* hour,
                    int* minute, int* second) {
    if (!std::isfinite(serial) || std::fabs(serial) > 1e8) serial = 0;
    // Truncated toward zero, except that a value within a float's precision
    // (at most 10 ms) of a whole second is that second: serials are stored
    // as floats, and the time 6:30:15 is stored a few milliseconds below itself.
    double scaled = serial * 86400.0;
    double nearest = std::nearbyint(scaled);
    double guard = std::fmin(std::fabs(scaled) * 1.2e-7, 0.01) + 1e-6;
    long long secs = std::fabs(scaled - nearest) <= guard ? (long long)nearest : (long long)scaled;
    long long days = secs / 86400, rem = secs % 86400;
    if (rem < 0) {
        rem += 86400;
        days -= 1;
    }
    long y, m, d;
    long z = (long)days + kEpoch1904;
    civil_from_days(z, &y, &m, &d);
    if (year) *year = (int)y;
    if (month) *month = (int)m - 1;
    if (day) *day = (int)d - 1;
    if (weekday) *weekday = (int)(((z % 7) + 7 + 4) % 7);   // 1970-01-01 was a Thursday
    if (hour) *hour = (int)(rem / 3600);
    if (minute) *minute = (int)(rem / 60 % 60);
    if (second) *second = (int)(rem % 60);
    return 0;
}

double ds_DateToSerial(int year, int month, int day, int hour, int minute, int second) {
    if (year < 0) year = 0;
    if (month < 0) month = 0;
    month %= 12;
    if (day < 0) day = 0;
    int mday = day % 32 + 1;
    if (hour < 0) hour = 0;
    if (minute < 0) minute = 0;
    if (second < 0) second = 0;
    hour %= 24;
    minute %= 60;
    second %= 60;
    // A day past the month's end runs on into the next month.
    long days = days_from_civil(year, month + 1, 1) + (mday - 1);
    return (double)(days - kEpoch1904) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

double ds_Now() {
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    return ds_DateToSerial(local.tm_year + 1900, local.tm_mon, local.tm_mday - 1, local.tm_hour,
                           local.tm_min, local.tm_sec);
}

int ds_CurrentYear() {
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}
