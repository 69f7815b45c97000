/*
 * Hands the whole run over to the start-up code.
 */
#include "app/startup.h"

int main() {
    veltrum::app::run_application();
}
