# The DLLs that the MinGW-w64 programs load from their own folder, copied
# beside them in the build tree, so that the tests run under Wine as they
# would on Windows: the GCC runtime and winpthreads, which every program
# shares with Qt, and, with the window, Qt's DLLs and the plugins it loads
# from the program's folder (the windows platform and the Vista style).
# The installed program gets the same set from scripts/package-windows.

if(NOT CMAKE_RUNTIME_OUTPUT_DIRECTORY)
  return()
endif()

foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                  OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "The MinGW-w64 runtime DLL ${dll} is not found by ${CMAKE_CXX_COMPILER}")
  endif()
  file(COPY ${found} DESTINATION ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endforeach()

if(NOT OSTRELU_WITH_QT)
  return()
endif()

function(ostrelu_copy_imported target destination)
  get_target_property(location ${target} IMPORTED_LOCATION_RELEASE)
  if(NOT location)
    get_target_property(location ${target} IMPORTED_LOCATION)
  endif()
  if(NOT location OR NOT EXISTS "${location}")
    message(FATAL_ERROR "No DLL found for ${target}")
  endif()
  file(COPY ${location} DESTINATION ${destination})
endfunction()

find_package(Qt6 REQUIRED COMPONENTS Test)
foreach(module Core Gui Widgets Test)
  ostrelu_copy_imported(Qt6::${module} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
endforeach()
ostrelu_copy_imported(Qt6::QWindowsIntegrationPlugin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/platforms)
ostrelu_copy_imported(Qt6::QWindowsVistaStylePlugin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/styles)
