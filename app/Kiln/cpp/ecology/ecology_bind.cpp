/*
 * Registers the plant updater with the script machine under the constructor
 * NewEcologyFloraUpdater, with the methods taken from the shared updater records.
 */
#include "app/Kiln/cpp/ecology/ecology_bind.h"

#include "app/Kiln/cpp/ecology/ecology_flora_updater.h"
#include "app/Kiln/cpp/game/game_object_updater_bind.h"

using namespace kiln;

namespace {

constexpr auto kFloraRecords = updater_bind::UpdaterRecords<EcologyFloraUpdater>();
const gmBindingClass kFloraClass = bind::Class("EcologyFloraUpdater", kFloraRecords);

}  // namespace

void RegisterEcologyLibrary(gmMachine* machine)
{
    updater_bind::RegisterUpdaterType<EcologyFloraUpdater, "NewEcologyFloraUpdater">(machine, kFloraClass);
}
