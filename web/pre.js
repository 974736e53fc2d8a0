// Runs inside the game's module before main(): the store lives in a folder kept in the
// browser's IndexedDB, read back before the game starts and written after every save.
var Module = typeof Module !== 'undefined' ? Module : {};
(function () {
  var dir = '/torqueline';
  Module.arguments = (Module.arguments || []).concat(['--store', dir + '/progress.db']);
  Module.preRun = [].concat(Module.preRun || []);
  Module.preRun.push(function () {
    FS.mkdir(dir);
    FS.mount(IDBFS, {}, dir);
    addRunDependency('store');
    FS.syncfs(true, function (err) {
      if (err) console.warn('torqueline: could not read the saved progress', err);
      removeRunDependency('store');
    });
  });
  // Saves come in bursts (one per setting): copy once after the frame, never two at once.
  var syncing = false, again = false;
  function sync() {
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.warn('torqueline: could not save the progress', err);
      Module.storeSyncs = (Module.storeSyncs || 0) + 1;
      if (again) { again = false; sync(); }
    });
  }
  var pending = false;
  Module.syncStore = function () {
    if (pending) return;
    pending = true;
    setTimeout(function () { pending = false; sync(); }, 0);
  };
})();
