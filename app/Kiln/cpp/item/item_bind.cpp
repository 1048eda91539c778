/*
 * Exposes the two item updater types to scripts by reusing the generic game-object updater
 * bindings. The basic type gets the ordinary updater records and the floater type the floater
 * records, each wrapped in a binding class. Registration adds each class under a constructor name
 * given as a template argument.
 */
#include "app/Kiln/cpp/item/item_bind.h"

#include "app/Kiln/cpp/game/game_object_updater_bind.h"
#include "app/Kiln/cpp/item/item_updater.h"

using namespace kiln;

namespace {

constexpr auto kBasicRecords = updater_bind::UpdaterRecords<ItemUpdaterBasic>();
constexpr auto kFloaterRecords = updater_bind::FloaterRecords<ItemUpdaterFloater>();
const gmBindingClass kBasicClass = bind::Class("ItemUpdaterBasic", kBasicRecords);
const gmBindingClass kFloaterClass = bind::Class("ItemUpdaterFloater", kFloaterRecords);

}  // namespace

void RegisterItemLibrary(gmMachine* machine)
{
    updater_bind::RegisterUpdaterType<ItemUpdaterBasic, "NewItemUpdaterBasic">(machine, kBasicClass);
    updater_bind::RegisterUpdaterType<ItemUpdaterFloater, "NewItemUpdaterFloater">(machine, kFloaterClass);
}
