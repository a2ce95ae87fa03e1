# libvips for Windows from its prebuilt DLL (the C API only) and the headers
# and C++ sources of the same release:
#   OSTRELU_VIPS_DLL_DIR      holds libvips-42.dll, libvips.lib and glib-2.0/include/glibconfig.h
#   OSTRELU_VIPS_DEV_DIR      holds include/ and cplusplus/
# The DLL links everything it needs (GLib, Pango, fontconfig, the codecs) into
# itself, but exports only the C API of libvips and GLib, so the C++ API is
# compiled here, and fontconfig's own API is not available.
#
# The DLL is built against the UCRT and MinGW programs use msvcrt: memory that
# libvips allocates is freed with g_free only, and no FILE* crosses over.
#
# Defines ostrelu_vips, the target that every user of libvips links.

set(OSTRELU_VIPS_DLL ${OSTRELU_VIPS_DLL_DIR}/libvips-42.dll)
foreach(required ${OSTRELU_VIPS_DLL} ${OSTRELU_VIPS_DLL_DIR}/libvips.lib
        ${OSTRELU_VIPS_DLL_DIR}/glib-2.0/include/glibconfig.h ${OSTRELU_VIPS_DEV_DIR}/include/vips/vips8
        ${OSTRELU_VIPS_DEV_DIR}/cplusplus/VImage.cpp)
  if(NOT EXISTS ${required})
    message(FATAL_ERROR "The prebuilt libvips is incomplete: ${required} is missing")
  endif()
endforeach()

add_library(ostrelu_vips_c SHARED IMPORTED)
set_target_properties(ostrelu_vips_c PROPERTIES
  IMPORTED_LOCATION ${OSTRELU_VIPS_DLL}
  IMPORTED_IMPLIB ${OSTRELU_VIPS_DLL_DIR}/libvips.lib)
# SYSTEM: the headers' own warnings are not ours.
target_include_directories(ostrelu_vips_c SYSTEM INTERFACE
  ${OSTRELU_VIPS_DEV_DIR}/include
  ${OSTRELU_VIPS_DEV_DIR}/include/glib-2.0
  ${OSTRELU_VIPS_DLL_DIR}/glib-2.0/include)

# vips-operators.cpp is included by VImage.cpp.
add_library(ostrelu_vips_cpp STATIC
  ${OSTRELU_VIPS_DEV_DIR}/cplusplus/VConnection.cpp
  ${OSTRELU_VIPS_DEV_DIR}/cplusplus/VError.cpp
  ${OSTRELU_VIPS_DEV_DIR}/cplusplus/VImage.cpp
  ${OSTRELU_VIPS_DEV_DIR}/cplusplus/VInterpolate.cpp
  ${OSTRELU_VIPS_DEV_DIR}/cplusplus/VRegion.cpp)
target_compile_options(ostrelu_vips_cpp PRIVATE -w)
target_link_libraries(ostrelu_vips_cpp PUBLIC ostrelu_vips_c)

add_library(ostrelu_vips INTERFACE)
target_link_libraries(ostrelu_vips INTERFACE ostrelu_vips_cpp)

# Programs find the DLL in their own folder, and the fontconfig inside it
# reads fonts\fonts.conf beside the program (without it, fontconfig falls back
# to a built-in configuration that also scans \usr\share\fonts of the current
# drive, which under Wine is the build machine's).
if(CMAKE_RUNTIME_OUTPUT_DIRECTORY)
  file(COPY ${OSTRELU_VIPS_DLL} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/../packaging/windows/fonts.conf
                 ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/fonts/fonts.conf COPYONLY)
endif()
