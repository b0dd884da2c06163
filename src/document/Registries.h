#pragma once
// The three class registries of a document: layers, slide containers and object descriptions.
// A class joins one with a single line in its own source file:
//
//     CORVANNE_REGISTER_OBJECT(DS_TwinklingStars);
//
// Registration runs during static initialisation; each registry is created on first use, so the
// order of source files does not matter. Libraries holding registered classes must be linked whole
// (see corvanne_link_whole in cmake/CorvanneHelpers.cmake), or the linker drops them.

#include "document/Record.h"

namespace corvanne {

class DS_2D_Light;
class DS_SlideContainer;
class DS_ABObj_Constructor;

ClassRegistry<DS_2D_Light>& LayerRegistry();
ClassRegistry<DS_SlideContainer>& SlideContainerRegistry();
ClassRegistry<DS_ABObj_Constructor>& ObjectRegistry();

inline constexpr std::string_view kLayerRegistryName = "layer";
inline constexpr std::string_view kSlideContainerRegistryName = "slide container";
inline constexpr std::string_view kObjectRegistryName = "object";

#define CORVANNE_REGISTER_CLASS(RegistryFunction, Item, Class)                                                         \
    [[maybe_unused]] static const ::corvanne::ClassRegistrar<Item, Class> corvanneRegistrar_##Class {                  \
        ::corvanne::RegistryFunction()                                                                                 \
    }

#define CORVANNE_REGISTER_LAYER(Class) CORVANNE_REGISTER_CLASS(LayerRegistry, ::corvanne::DS_2D_Light, Class)
#define CORVANNE_REGISTER_SLIDE_CONTAINER(Class)                                                                       \
    CORVANNE_REGISTER_CLASS(SlideContainerRegistry, ::corvanne::DS_SlideContainer, Class)
#define CORVANNE_REGISTER_OBJECT(Class) CORVANNE_REGISTER_CLASS(ObjectRegistry, ::corvanne::DS_ABObj_Constructor, Class)

} // namespace corvanne
