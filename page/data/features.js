// Records the routes this server answered with an HTML 404, so views can say a feature is not
// there yet instead of showing a failed read.
import { isRouteMissing } from './transport.js';

export function createFeatures(store) {
  return {
    missing(name, error) {
      if (!isRouteMissing(error)) return false;
      if (!store.state.missing.has(name)) {
        store.state.missing.add(name);
        store.emit('data');
      }
      return true;
    },
  };
}
