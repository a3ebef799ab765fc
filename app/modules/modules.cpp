#include "modules/modules.h"

#include "modules/averages_window.h"
#include "shell/services/menu_host.h"
#include "shell/services/menu_items.h"
#include "shell/services/services.h"

namespace pw {

Modules::Modules(Services &s, MenuHost &host)
    : s_(s), averages_(std::make_unique<AveragesWindow>(s, host.dialogParent())) {
    attach(host, item::Averages, averages_.get(), [this] { openAverages(); });
}

Modules::~Modules() = default;

void Modules::openAverages() {
    uint16_t address = 0;
    if (!s_.ui.askAddress(address)) return;
    averages_->openFor(s_.canal.handle(), address);
    s_.ui.place(averages_.get(), Placement::Standard);
    averages_->exec();
}

}  // namespace pw
