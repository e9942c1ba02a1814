# The "Tovaro" QML module: the home screen's views and the C++ types they use. Included from
# the folder that creates App, which the module's generated build steps need.
set(home_views
    ui/qml/ActivityList.qml
    ui/qml/ActivityRow.qml
    ui/qml/ButtonLabel.qml
    ui/qml/DiscoveryField.qml
    ui/qml/EmptyNearbyState.qml
    ui/qml/FilledButton.qml
    ui/qml/Header.qml
    ui/qml/IconButton.qml
    ui/qml/Icons.js
    ui/qml/InfoRow.qml
    ui/qml/MainPane.qml
    ui/qml/MaterialIcon.qml
    ui/qml/OutlinedButton.qml
    ui/qml/PeerTile.qml
    ui/qml/StatusPanel.qml
    ui/qml/StatusPill.qml
    ui/qml/StatusStrip.qml
    ui/qml/TovaroHome.qml)
foreach(view ${home_views})
    get_filename_component(view_name ${view} NAME)
    set_source_files_properties(${view} PROPERTIES QT_RESOURCE_ALIAS ${view_name})
endforeach()

# App is linked by the shell and the tests, so the module needs no plugin: loading App
# registers its types.
qt_add_qml_module(App
    URI Tovaro
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    NO_PLUGIN
    QML_FILES ${home_views}
    SOURCES
        ui/activity_list_model.h
        ui/home_state.h
        ui/peer_list_model.h
        ui/theme/theme.h)
# The generated type registrations include the headers above by file name alone.
target_include_directories(App PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/ui ${CMAKE_CURRENT_SOURCE_DIR}/ui/theme)
