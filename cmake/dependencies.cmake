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
find_package(Python 3.11 REQUIRED COMPONENTS Interpreter Development.Module Development.Embed)
find_package(pybind11 CONFIG REQUIRED)

# RapidJSON's package exports only variables; wrap them in a target.
if(NOT TARGET lumora2_rapidjson)
  add_library(lumora2_rapidjson INTERFACE)
  target_include_directories(lumora2_rapidjson SYSTEM INTERFACE ${RAPIDJSON_INCLUDE_DIRS})
  target_compile_definitions(lumora2_rapidjson INTERFACE RAPIDJSON_HAS_STDSTRING=1)
endif()
