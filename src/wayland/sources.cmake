# The window sources of the Wayland desktops: sway's IPC socket, the KWin
# script and its D-Bus receiver, and the JSON window list they share.
# murla needs them (on KWin, Sway and GNOME it takes its windows from them);
# the native tests' build leaves them and their tests out when a module is
# missing.
set(MURLA_WAYLAND_SOURCE_MODULES gio-2.0 gio-unix-2.0 json-glib-1.0 xkbcommon)
if(MURLA_BUILD_X11)
  murla_require_modules(MURLA_WAYLAND_SOURCE_DEPS ${MURLA_WAYLAND_SOURCE_MODULES})
else()
  murla_missing_modules(missing ${MURLA_WAYLAND_SOURCE_MODULES})
  if(missing)
    message(STATUS "Wayland window sources and their tests left out: ${missing} missing")
    return()
  endif()
  murla_require_modules(MURLA_WAYLAND_SOURCE_DEPS ${MURLA_WAYLAND_SOURCE_MODULES})
endif()

# The KWin script, compiled in: the program writes it out and loads it.
set(MURLA_KWIN_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/kwin/murla_windows.js)
file(READ ${MURLA_KWIN_SCRIPT} MURLA_KWIN_SCRIPT_TEXT)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MURLA_KWIN_SCRIPT})
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/kwin_script_text.cpp CONTENT
     "#include \"wayland/kwin_script.h\"\nnamespace murla::wayland {\nconst char kKWinScript[] = R\"murla_js(${MURLA_KWIN_SCRIPT_TEXT})murla_js\";\n}\n"
     @ONLY)

add_library(murla_wayland_sources STATIC
  ${CMAKE_CURRENT_LIST_DIR}/json_reading.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_list_json.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sway_tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sway_binding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sway_config.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sway_ipc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sway_requests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sway_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bus_receiver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kwin_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gnome_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gnome_extension_state.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/kwin_script_text.cpp)
target_include_directories(murla_wayland_sources PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(murla_wayland_sources PUBLIC murla_engine PkgConfig::MURLA_WAYLAND_SOURCE_DEPS)

# Prints the window list of the desktop it runs on, at start and at each
# change: the live checks of the sources (tests/wayland_rules).
if(MURLA_BUILD_TESTS)
  add_executable(murla_list_windows ${CMAKE_CURRENT_LIST_DIR}/list_windows_tool.cpp)
  target_link_libraries(murla_list_windows PRIVATE murla_wayland_sources)
endif()
