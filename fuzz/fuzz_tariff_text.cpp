// The tariff text path of the configuration windows on any bytes: parse,
// check, build the view and its tree report, write the program back as
// text, and parse that again: the second parse must give the same program.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "config/tariff/tariff_check.h"
#include "config/tariff/tariff_text.h"
#include "config/tariff/tariff_view.h"

namespace {

template <class T>
bool sameRecords(const std::vector<T> &a, const std::vector<T> &b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace pw::tariff;
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const TariffTables tables = parseTariffText(text);
    const auto failure = checkProgram(tables);
    if (failure) (void)failure->message();
    (void)overCapacity(tables, {100, 16, 32, 128});
    (void)treeReport(buildTree(buildView(tables)));

    const auto written = writeTariffText(tables);
    if (!written) return 0;
    const TariffTables again = parseTariffText(*written);
    if (!sameRecords(tables.zones, again.zones) || !sameRecords(tables.schemes, again.schemes) ||
        !sameRecords(tables.seasons, again.seasons) || !sameRecords(tables.days, again.days))
        std::abort();
    return 0;
}
