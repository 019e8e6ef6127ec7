# Every outside library the project links, found once and bundled into targets.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)
pkg_check_modules(PQ REQUIRED IMPORTED_TARGET libpq)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2 SDL2_ttf SDL2_mixer SDL2_image)

add_library(tablaro_deps INTERFACE)
target_link_libraries(tablaro_deps INTERFACE
  Threads::Threads SQLite::SQLite3 OpenSSL::Crypto CURL::libcurl nlohmann_json::nlohmann_json Boost::headers)
target_compile_definitions(tablaro_deps INTERFACE BOOST_ASIO_NO_DEPRECATED)
