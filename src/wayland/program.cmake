# The Wayland side of murla: the figure on a layer-shell surface, the
# platform over a window source and the program object.

# The rules that need no display, for the unit tests.
add_library(murla_wayland_rules STATIC desktop_view.cpp)
target_include_directories(murla_wayland_rules PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(murla_wayland_rules PUBLIC murla_engine)

if(NOT MURLA_BUILD_X11)
  return()
endif()

murla_require_modules(MURLA_WAYLAND_DEPS gtk-layer-shell-0)

add_library(murla_wayland OBJECT ${CMAKE_CURRENT_LIST_DIR}/layer_figure.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/wayland_platform.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/shell_figure.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/menu_anchor.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/gnome_first_start.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/source_factory.cpp)
target_link_libraries(murla_wayland PUBLIC murla_wayland_rules murla_linux PkgConfig::MURLA_WAYLAND_DEPS
                                           murla_wayland_sources)
# The program object, which chooses where the draws come from, once for the
# program and once for the test builds (see src/x11).
add_library(murla_wayland_program OBJECT ${CMAKE_CURRENT_LIST_DIR}/program.cpp)
target_link_libraries(murla_wayland_program PUBLIC murla_wayland)
add_library(murla_wayland_program_scripted OBJECT ${CMAKE_CURRENT_LIST_DIR}/program.cpp)
target_link_libraries(murla_wayland_program_scripted PUBLIC murla_wayland)
target_compile_definitions(murla_wayland_program_scripted PRIVATE MURLA_SCRIPTED_DRAWS)

# The GNOME Shell extension that tells murla of the windows and draws its
# figure (gnome/); GNOME Shell loads it from here for every user.
include(GNUInstallDirs)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/gnome/metadata.json ${CMAKE_CURRENT_LIST_DIR}/gnome/extension.js
              ${CMAKE_CURRENT_LIST_DIR}/gnome/murla_core.js
        DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/extensions/murla@murla)
