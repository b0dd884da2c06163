#include "document/Registries.h"

namespace corvanne {

// The item types may be incomplete here: entries only hold factories.
ClassRegistry<DS_2D_Light>& LayerRegistry() {
    static ClassRegistry<DS_2D_Light> registry;
    return registry;
}

ClassRegistry<DS_SlideContainer>& SlideContainerRegistry() {
    static ClassRegistry<DS_SlideContainer> registry;
    return registry;
}

ClassRegistry<DS_ABObj_Constructor>& ObjectRegistry() {
    static ClassRegistry<DS_ABObj_Constructor> registry;
    return registry;
}

} // namespace corvanne
