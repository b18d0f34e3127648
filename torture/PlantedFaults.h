#pragma once
// Faults of the program planted into scenarios, to show that the check catches each one: while
// a pass runs, the fake (through repeating events of its schedule) or the pass's report is
// changed the way the faulty program would have changed things, on the very requests where it
// would have gone wrong. `kivo-torture --plant NAME` runs seeds with one; tests/torture/ keeps,
// for each, a seed of the CI part's range that catches it.

#include <string>
#include <string_view>
#include <vector>

#include "torture/Scenario.h"

namespace torture {

struct PlantedFault {
    std::string_view name;
    std::string_view what;                     // the program's fault it stands for
    Invariant invariant = Invariant::Program;  // the one that guards against it
};

// Every planted fault, in the order of the table.
const std::vector<PlantedFault>& PlantedFaults();
// The fault named `name`; null when there is none.
const PlantedFault* FindPlantedFault(std::string_view name);
// `options` with the fault planted in every pass.
void Plant(const PlantedFault& fault, ScenarioOptions& options);

}  // namespace torture
