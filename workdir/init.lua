-- Sample start script: names what runs, loads the sample modules, lists them and opens the window until it is closed.
print(string.format('%s %s (%s build %s, revision %s, for %s %s)', g_app.getName(), g_app.getVersion(),
                    g_app.getBuildType(), g_app.getBuildCommit(), g_app.getBuildRevision(), g_app.getOs(),
                    g_app.getBuildArch()))

g_resources.addSearchPath(g_resources.getWorkDir() .. 'modules', true)
g_modules.discoverModules()
g_modules.autoLoadModules(9999)

for _, module in ipairs(g_modules.getModules()) do
  print(string.format('module %s %s: %s%s', module:getName(), module:getVersion(), module:getDescription(),
                      module:isLoaded() and '' or ' (not loaded)'))
end

g_window.setTitle(g_app.getName() .. ' ' .. g_app.getVersion())
