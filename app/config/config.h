// The configuration subsystem: creates its windows once (tariff programs,
// device clock correction, minute synchronisation, TU configuration, TU
// switching, measurement configuration) and brings the model-17 menu items
// "Настройка тарифов", "Коррекция часов ", "Синхронизация времени",
// "Синхронизация времени широковещательная", "Конфигурация датчика" and the
// command buttons "Уставки" and "ТУ" to life through the MenuHost. The main window never includes it; the program entry
// creates it after the shell's settings windows.
//
// Main thread only.
#pragma once

#include <memory>

namespace pw {

struct Services;
class MenuHost;

class Config {
public:
    Config(Services &services, MenuHost &host);
    ~Config();

private:
    struct Windows;
    std::unique_ptr<Windows> windows_;
};

}  // namespace pw
