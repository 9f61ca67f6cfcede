# Libraries from the system (Debian packages) and from the Python environment.
find_package(Threads REQUIRED)
if(POLICY CMP0167)
  cmake_policy(SET CMP0167 NEW)
endif()
find_package(Boost 1.74 REQUIRED COMPONENTS iostreams)
find_package(RapidJSON CONFIG REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(Python 3.11 REQUIRED COMPONENTS Interpreter Development.Module Development.Embed)
# 3.0: its function records as Python objects (src/module/call_errors.cc).
find_package(pybind11 3.0 CONFIG REQUIRED)

# RapidJSON's package exports only variables; wrap them in a target.
if(NOT TARGET lumora2_rapidjson)
  add_library(lumora2_rapidjson INTERFACE)
  target_include_directories(lumora2_rapidjson SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIRS})
  target_compile_definitions(lumora2_rapidjson INTERFACE RAPIDJSON_HAS_STDSTRING=1)
endif()

# SQLite's imported target changed its name in CMake 4; one name for both.
if(NOT TARGET lumora2_sqlite)
  add_library(lumora2_sqlite INTERFACE)
  if(TARGET SQLite3::SQLite3)
    target_link_libraries(lumora2_sqlite INTERFACE SQLite3::SQLite3)
  else()
    target_link_libraries(lumora2_sqlite INTERFACE SQLite::SQLite3)
  endif()
endif()
