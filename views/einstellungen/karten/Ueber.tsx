// The card "ueber".

export function UeberKarte() {
  return null;
}
