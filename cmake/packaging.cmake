# Distribution: the version resource, reproducible binaries, the import
# libraries, install rules and the ZIP package. Included at the end of the
# top-level CMakeLists.txt, once the targets exist.

# ---- Version ------------------------------------------------------------------
# The project() version is the only place the version is written: it reaches
# the VERSIONINFO resource through this header and the package's file name
# through CPack.
configure_file(${CMAKE_SOURCE_DIR}/resources/netprep_version.h.in
               ${CMAKE_BINARY_DIR}/generated/netprep_version.h @ONLY)
# Public on the core: every target that compiles netprep.rc links it.
target_include_directories(netprep_core PUBLIC ${CMAKE_BINARY_DIR}/generated)
set_property(SOURCE resources/netprep.rc APPEND PROPERTY OBJECT_DEPENDS
             ${CMAKE_BINARY_DIR}/generated/netprep_version.h)

# A tree that tests a DLL built in another tree has no DLL of its own to
# link, import or package.
if(NOT TARGET netprep)
  return()
endif()

# ---- Reproducible binaries ----------------------------------------------------
# Two builds of one commit give byte-identical files: the linker writes no
# time stamp into the PE header, and source paths that reach the binary
# (assertion texts, __FILE__) are written relative to the source tree.
set(NETPREP_REPRODUCIBLE_COMPILE -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)
foreach(target netprep_core netprep netprep-call)
  target_compile_options(${target} PRIVATE ${NETPREP_REPRODUCIBLE_COMPILE})
endforeach()
foreach(target netprep netprep-call)
  target_link_options(${target} PRIVATE -Wl,--no-insert-timestamp)
endforeach()

# ---- Import libraries -----------------------------------------------------------
# MinGW's import library, libnetprep.dll.a, comes from the linker. The one
# for Microsoft's linker, netprep.lib, is written from the same .def by
# llvm-dlltool in the short import format that linker reads; on i386 it
# names the cdecl symbols with their leading underscore (_InsertHostName).
find_program(NETPREP_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(NETPREP_DLLTOOL_MACHINE i386)
  set(NETPREP_PACKAGE_SYSTEM win32)
else()
  set(NETPREP_DLLTOOL_MACHINE i386:x86-64)
  set(NETPREP_PACKAGE_SYSTEM win64)
endif()
set(NETPREP_MSVC_IMPLIB ${CMAKE_BINARY_DIR}/netprep.lib)
if(NETPREP_LLVM_DLLTOOL)
  add_custom_command(OUTPUT ${NETPREP_MSVC_IMPLIB}
    COMMAND ${NETPREP_LLVM_DLLTOOL} -m ${NETPREP_DLLTOOL_MACHINE}
            -d ${CMAKE_SOURCE_DIR}/frame/netprep.def -l ${NETPREP_MSVC_IMPLIB}
    DEPENDS ${CMAKE_SOURCE_DIR}/frame/netprep.def
    COMMENT "Writing netprep.lib for Microsoft's linker"
    VERBATIM)
  add_custom_target(netprep_msvc_implib ALL DEPENDS ${NETPREP_MSVC_IMPLIB})
else()
  message(STATUS "llvm-dlltool not found: no netprep.lib (install Debian's llvm)")
endif()

# ---- Install rules and the package ---------------------------------------------
# The other architecture's DLL, built in its own tree, goes into the
# package in a folder of its own (scripts/test-installers.sh passes it).
set(NETPREP_DLL64 "" CACHE FILEPATH "64-bit netprep.dll to add to the package under x64/")

install(TARGETS netprep
        RUNTIME DESTINATION bin
        ARCHIVE DESTINATION lib)
install(TARGETS netprep-call RUNTIME DESTINATION bin)
install(TARGETS netprepca RUNTIME DESTINATION bin)
install(FILES include/netprep.h DESTINATION include)
install(FILES frame/netprep.def DESTINATION lib)
if(NETPREP_LLVM_DLLTOOL)
  install(FILES ${NETPREP_MSVC_IMPLIB} DESTINATION lib)
endif()
if(NETPREP_DLL64)
  install(FILES ${NETPREP_DLL64} DESTINATION x64)
  # Its custom-action DLL, built beside it.
  get_filename_component(NETPREP_DLL64_DIR ${NETPREP_DLL64} DIRECTORY)
  install(FILES ${NETPREP_DLL64_DIR}/netprepca.dll DESTINATION x64)
endif()
# Each folder builds as it is unpacked: the scripts take bin/netprep.dll and
# the version.txt beside them.
install(FILES kit/nsis/netprep.nsh kit/nsis/example.nsi kit/nsis/skeleton.nsi kit/nsis/version.txt
        DESTINATION installers/nsis)
install(FILES kit/inno/netprep.iss kit/inno/example.iss kit/inno/skeleton.iss kit/inno/version.txt
        DESTINATION installers/inno)
install(FILES kit/msi/netprep.wxi kit/msi/example.wxs kit/msi/version.txt kit/msi/fix-action-types.sh
        DESTINATION installers/msi)
install(FILES kit/INSTALLERS.md LICENSE DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME netprep)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME netprep-${PROJECT_VERSION}-${NETPREP_PACKAGE_SYSTEM})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
